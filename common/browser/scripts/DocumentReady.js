// Runs in every frame once its document is parsed, in the binding's own script world.
// Reports when the document has completely loaded: a frame's load event fires only
// after its own frames have loaded, so frames report before the document holding them
// and the top document reports last. The top document tells its id, address and kind
// again: an empty page (about:blank) never runs the scripts of document creation, so it
// is given its id here.
(function (token) {
    'use strict';
    if (!window.pelorinDocument) {
        const words = crypto.getRandomValues(new Uint32Array(4));
        window.pelorinDocument = Object.freeze({
            id: Array.from(words, (word) => word.toString(16).padStart(8, '0')).join(''),
            loadedUrl: location.href
        });
    }
    const report = () => console.log(token + JSON.stringify({
        event: 'complete',
        url: location.href,
        top: window.top === window,
        id: window.pelorinDocument.id,
        loadedUrl: window.pelorinDocument.loadedUrl,
        contentType: document.contentType
    }));
    if (document.readyState === 'complete')
        report();
    else
        window.addEventListener('load', report, { once: true });
})
