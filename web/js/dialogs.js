// Dialogs: modal HTML overlays with a row of buttons; the game keeps running beneath them.
import { call, mod, withString } from './bridge.js';
import { now } from './clock.js';
import { overlays } from './stage.js';

const dialogStack = [];  // open dialogs, the newest last

// Shows a dialog; the module hears the chosen label as dialog id ("" when cancelled). The button at
// index `focus` has the keyboard focus when it opens (a yes/no question starts on its "no").
export function showDialog(id, title, message, labels, focus = 0) {
  const back = document.createElement('div');
  back.className = 'vel-dialog-back';
  back.setAttribute('role', 'dialog');
  back.setAttribute('aria-modal', 'true');
  const box = document.createElement('div');
  box.className = 'vel-dialog';
  const h = document.createElement('h2');
  h.textContent = title;
  h.id = `vel-dialog-title-${id}`;
  const p = document.createElement('p');
  p.textContent = message;
  p.id = `vel-dialog-message-${id}`;
  back.setAttribute('aria-labelledby', h.id);
  back.setAttribute('aria-describedby', p.id);
  const row = document.createElement('div');
  row.className = 'buttons';
  box.append(h, p, row);
  back.appendChild(box);
  const entry = {
    id,
    labels,
    cancel: () => finish(''),
  };
  let finished = false;
  const returnFocus = document.activeElement;
  function finish(label) {
    if (finished) return;
    finished = true;
    const hadFocus = back.contains(document.activeElement);
    back.remove();
    const i = dialogStack.indexOf(entry);
    if (i >= 0) dialogStack.splice(i, 1);
    // Focus goes back where it was before the dialog, if that is still on the page.
    if (hadFocus && returnFocus && returnFocus !== document.body && returnFocus.isConnected) returnFocus.focus({ preventScroll: true });
    call(() => withString(label, (ptr) => mod._vel_dialog_done(id, ptr, now())));
  }
  labels.forEach((label, i) => {
    const b = document.createElement('button');
    b.textContent = label;
    b.dataset.label = label;
    if (i > 0) b.className = 'secondary';
    b.addEventListener('click', () => finish(label));
    row.appendChild(b);
  });
  // Tab stays among the dialog's buttons while it is open.
  back.addEventListener('keydown', (e) => {
    if (e.key !== 'Tab') return;
    const buttons = [...row.querySelectorAll('button')];
    const i = buttons.indexOf(document.activeElement);
    const next = (i + (e.shiftKey ? -1 : 1) + buttons.length) % buttons.length;
    e.preventDefault();
    buttons[next].focus();
  });
  overlays.appendChild(back);
  dialogStack.push(entry);
  const buttons = row.querySelectorAll('button');
  const start = buttons[Math.max(0, Math.min(buttons.length - 1, Number(focus) || 0))];
  if (start) start.focus({ preventScroll: true });
}

export function dialogOpen() { return dialogStack.length > 0; }
// Cancels the newest dialog (Escape, the back gesture).
export function cancelTopDialog() { dialogStack[dialogStack.length - 1].cancel(); }
// What the test hook reports: each open dialog's id and labels, oldest first.
export function openDialogs() { return dialogStack.map((d) => ({ id: d.id, labels: d.labels.slice() })); }
