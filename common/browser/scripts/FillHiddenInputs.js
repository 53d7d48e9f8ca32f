// Writes values into the top document's hidden inputs, from the binding's own script
// world: the page's scripts cannot watch or intercept the writes (setters it defines
// on its inputs or their prototype are never called), yet they read the values after.
// Nothing is written unless the top document is still the one the caller means, by the
// id it was given as it was created: not another document, even at the same address.
// Returns the number of inputs written.
(function (documentId, fields) {
    'use strict';
    const identity = window.pelorinDocument;
    if (!documentId || !identity || identity.id !== documentId)
        return 0;
    // By namespace and local name: an XHTML document matches tag names case-sensitively,
    // so "INPUT" finds nothing there, while this finds the inputs of both kinds.
    const inputs = document.getElementsByTagNameNS('http://www.w3.org/1999/xhtml', 'input');
    const count = inputs.length;
    let written = 0;
    for (let i = 0; i < count; ++i) {
        const input = inputs[i];
        if (!(input instanceof HTMLInputElement))
            continue;
        // The type property, not the attribute: it reads "hidden" for type="HIDDEN" too.
        if (input.type !== 'hidden')
            continue;
        for (const [name, value] of fields) {
            if (input.name === name) {
                input.value = value;
                ++written;
                break;
            }
        }
    }
    return written;
})
