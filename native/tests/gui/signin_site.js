// A fake job site for the sign-in window tests: https on 127.0.0.1 with the
// certificate made by the test, and a plain-http identity provider on another host.
// Prints {"https":port,"http":port} once both listen; ends when stdin closes.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const https = require('node:https');

const [certPath, keyPath, siteHost] = process.argv.slice(2);
let httpsPort = 0;
const site = () => `https://${siteHost}:${httpsPort}`;

function page(res, title, body, headers = {}) {
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', ...headers });
  res.end(`<!doctype html><title>${title}</title><h1>${title}</h1>${body}`);
}

const esc = (s) => String(s ?? '').replace(/[&<>]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' })[c]);

function cookies(req) {
  const out = {};
  for (const part of (req.headers.cookie || '').split(';')) {
    const i = part.indexOf('=');
    if (i > 0) out[part.slice(0, i).trim()] = part.slice(i + 1).trim();
  }
  return out;
}

const far = new Date(Date.UTC(2100, 0, 2, 3, 4, 5)).toUTCString();
// Every form a site sends: session and expiring, Secure, HttpOnly, each SameSite form,
// a parent-domain cookie with a leading dot; "stay" keeps the user signed in.
const signInCookies = [
  'sid=s%201; Path=/; Secure; HttpOnly; SameSite=Lax',
  `stay=1; Path=/; Expires=${far}; Secure; SameSite=Strict`,
  'plain=p; Path=/',
  'cross=c; Path=/; Secure; SameSite=None',
  `parent=d; Domain=.${siteHost.split('.').slice(1).join('.') || siteHost}; Path=/; Max-Age=7200; Secure`,
];

const handler = (req, res) => {
  const url = new URL(req.url, site());
  const signedIn = cookies(req).stay === '1';
  switch (url.pathname) {
    case '/account/login':
      if (signedIn) {
        res.writeHead(302, { location: '/applicant' });
        return res.end();
      }
      return page(
        res,
        'sign in',
        '<form method="post" action="/checkpoint/verify"><button id="go">go</button></form>' +
          `<p id="ua">${esc(req.headers['user-agent'])}</p><p id="lang">${esc(req.headers['accept-language'])}</p>`,
      );
    case '/checkpoint/verify':
      return page(res, 'verified', '<a id="next" href="/applicant">next</a>', { 'set-cookie': signInCookies });
    case '/oauth/callback':
      return page(res, 'callback', '<a id="next" href="/applicant">next</a>');
    case '/loop': // a site that redirects forever
      res.writeHead(302, { location: `/loop?n=${Number(url.searchParams.get('n') || 0) + 1}` });
      return res.end();
    case '/auth/frames': // a sign-in page with a frame of another origin in it, as an ad or widget is
      return page(
        res,
        'frames',
        '<iframe id="ad" sandbox="allow-scripts allow-popups" src="/auth/ad"></iframe>' +
          '<script>window.heard = []; addEventListener("message", (e) => heard.push(String(e.data)));</script>',
        { 'set-cookie': 'readable=top-secret; Path=/' },
      );
    case '/auth/ad':
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      return res.end(frame());
    case '/applicant':
      return page(res, signedIn ? 'signed in' : 'not signed in', '');
    default:
      res.writeHead(404);
      return res.end();
  }
};

const secure = https.createServer({ cert: fs.readFileSync(certPath), key: fs.readFileSync(keyPath) }, handler);
// The frame (sandboxed: an origin of its own) asks for new windows, each with a target=_blank
// link the page has it click: every kind of address that would run or load in the top page,
// then a web address, of the top page itself.
const frame = () => `<!doctype html><title>ad</title>
<a id="javascript" target="_blank" href="javascript:document.title='ran '+document.cookie">1</a>
<a id="data" target="_blank" href="data:text/html,<title>data</title>">2</a>
<a id="blob" target="_blank">3</a>
<a id="file" target="_blank" href="file:///etc/hostname">4</a>
<a id="about" target="_blank" href="about:blank">5</a>
<a id="web" target="_blank" href="${site()}/auth/frames#followed">6</a>
<script>
  document.getElementById('blob').href = URL.createObjectURL(
    new Blob(['<title>blob</title>'], { type: 'text/html' }),
  );
  addEventListener('message', (e) => {
    document.getElementById(String(e.data)).click();
    parent.postMessage('clicked ' + e.data, '*');
  });
  parent.postMessage('ready', '*');
</script>`;

// The identity provider: another host, which sends the user back to the site.
const idp = http.createServer((req, res) => {
  res.writeHead(302, { location: `${site()}/oauth/callback?code=1` });
  res.end();
});
secure.listen(0, '127.0.0.1', () => {
  httpsPort = secure.address().port;
  idp.listen(0, '127.0.0.1', () => {
    process.stdout.write(JSON.stringify({ https: httpsPort, http: idp.address().port }) + '\n');
  });
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
