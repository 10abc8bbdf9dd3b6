// CodeMirror writes its own styles into <style> elements in the head, which
// a page served with a Content-Security-Policy of style-src 'self' (as the
// playground serves it) does not apply. The same rules, adopted as
// constructed style sheets, apply under any policy; each copy follows its
// element as CodeMirror rewrites it.
const adopted = new WeakSet();

export function adoptEditorStyles() {
  for (const tag of document.head.querySelectorAll("style")) {
    if (adopted.has(tag)) continue;
    adopted.add(tag);
    const sheet = new CSSStyleSheet();
    const copy = () => sheet.replaceSync(tag.textContent);
    copy();
    new MutationObserver(copy).observe(tag, { childList: true, characterData: true, subtree: true });
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
  }
}
