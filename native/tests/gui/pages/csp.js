window.ownRan = true;
window.violations = [];
document.addEventListener("securitypolicyviolation", (e) =>
  window.violations.push(e.effectiveDirective + " " + (e.blockedURI || "inline")));
