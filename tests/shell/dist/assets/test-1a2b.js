// Helpers the shell tests call through WebKit, from the page's own script.
window.moduleRan = true;
window.violations = [];
document.addEventListener("securitypolicyviolation", (e) => {
  window.violations.push({ directive: e.violatedDirective, policy: e.originalPolicy });
});

window.tryFetch = async (url) => {
  try {
    const response = await fetch(url);
    return "fetched " + response.status;
  } catch (e) {
    return "failed: " + e.name;
  }
};

window.loadImage = (src) =>
  new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve("loaded " + img.naturalWidth + "x" + img.naturalHeight);
    img.onerror = () => resolve("refused");
    img.src = src;
  });

window.post = async (message) => {
  try {
    return { resolved: await window.webkit.messageHandlers.orrin.postMessage(message) };
  } catch (e) {
    return { threw: String(e) };
  }
};
