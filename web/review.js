// "Back to the game" on the review page: when a tab of the game plays (it answers on the game's tab
// channel), this page closes itself and that tab comes back to the front; otherwise, or where the
// browser keeps this page open, the link opens the game here as before.
(() => {
  const link = document.getElementById('back');
  if (!link || typeof BroadcastChannel !== 'function') return;
  const ANSWER_MS = 1000;  // a busy or throttled game tab still answers in time
  link.addEventListener('click', (ev) => {
    ev.preventDefault();
    const channel = new BroadcastChannel('velmora-tabs');
    const openHere = () => { channel.close(); location.href = link.href; };
    const timer = setTimeout(openHere, ANSWER_MS);
    channel.onmessage = (m) => {
      if (!m.data || m.data.type !== 'here') return;
      clearTimeout(timer);
      window.close();
      // Still here: this page was not opened by the game, and the browser keeps it.
      setTimeout(openHere, ANSWER_MS);
    };
    channel.postMessage({ type: 'where' });
  });
})();
