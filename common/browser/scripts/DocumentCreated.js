// Runs in every frame as its document is created, in the binding's own script world,
// so the page can neither see nor silence it.
// Each document is given an id of its own here, beside the address it was loaded at,
// before any script of the page runs: a page may change its address later (a new hash,
// history.replaceState) and stay the same document, or load the same address again and
// be another. The client fills a document by who it is, never by the address alone.
// The top document tells its id, address and kind at once, so the client can answer
// "is there an HTML document?" when the frames report their completion.
// Navigations to javascript: addresses never reach the engine's navigation check, so
// those that a link or a form starts are reported from here, in the capture phase on
// the window, before any listener of the page: a click on a link (by the mouse, the
// keyboard or a script's click()) and a form submission (by a button, the Enter key,
// requestSubmit() or submit()).
(function (token) {
    'use strict';
    const send = (report) => console.log(token + JSON.stringify(report));
    if (!window.pelorinDocument) {
        const words = crypto.getRandomValues(new Uint32Array(4));
        window.pelorinDocument = Object.freeze({
            id: Array.from(words, (word) => word.toString(16).padStart(8, '0')).join(''),
            loadedUrl: location.href
        });
    }
    if (window.top === window) {
        send({
            event: 'document',
            url: location.href,
            id: window.pelorinDocument.id,
            loadedUrl: window.pelorinDocument.loadedUrl,
            contentType: document.contentType
        });
    }
    window.addEventListener('click', (event) => {
        const target = event.target;
        if (!(target instanceof Element))
            return;
        const link = target.closest('a[href], area[href]');
        if (link && link.protocol === 'javascript:')
            send({ event: 'navigate', url: link.href });
    }, true);
    // A form's action as the form has it: the property itself can be hidden by a
    // control named "action".
    const formAction = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, 'action').get;
    // The button that submits, seen in the submit event; submit() has none and sends
    // no submit event. Both build the form's data, which is when it is reported.
    let submitter = null;
    window.addEventListener('submit', (event) => {
        submitter = event.submitter;
    }, true);
    window.addEventListener('formdata', (event) => {
        const form = event.target;
        const by = submitter;
        submitter = null;
        if (!(form instanceof HTMLFormElement))
            return;
        const action = by && by.form === form && by.hasAttribute('formaction') ? by.formAction : formAction.call(form);
        if (action.startsWith('javascript:'))
            send({ event: 'navigate', url: action });
    }, true);
})
