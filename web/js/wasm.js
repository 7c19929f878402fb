// The module's code, compiled as its bytes arrive: the page starts this before anything else it
// does, so the compile runs beside the other downloads and the page's own start instead of after
// the glue has run. The glue takes the result through Module.instantiateWasm (js/main.js).
const compiled = typeof WebAssembly.compileStreaming === 'function'
  ? WebAssembly.compileStreaming(fetch('velmora.wasm', { credentials: 'same-origin' }))
  : Promise.reject(new Error('no streaming compile'));
compiled.catch(() => {});  // a failure is handled where the module is instantiated

// Instantiates the module with the glue's imports and hands it to receive(instance, module); when
// the streaming compile failed (a server that does not send application/wasm), from the bytes.
export function instantiateModule(imports, receive, fail) {
  compiled
    .then((m) => WebAssembly.instantiate(m, imports).then((instance) => receive(instance, m)),
      () => fetch('velmora.wasm', { credentials: 'same-origin' })
        .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(`velmora.wasm: HTTP ${r.status}`))))
        .then((bytes) => WebAssembly.instantiate(bytes, imports))
        .then(({ instance, module }) => receive(instance, module)))
    .catch(fail);
}
