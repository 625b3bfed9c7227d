// Test page: keeps every app event it receives so tests can read them back.
window.received = [];
window.tolvo.listen("test://event", (e) => window.received.push(e.payload));
