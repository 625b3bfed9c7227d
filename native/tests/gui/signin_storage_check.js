// Loads a storage-state file into Debian's Chromium through playwright-core, as the
// agent does, opens a page and prints its title: a signed-in page proves the file.
'use strict';
const [playwrightDir, statePath, url] = process.argv.slice(2);
const { chromium } = require(playwrightDir);

(async () => {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  try {
    const context = await browser.newContext({ storageState: statePath, ignoreHTTPSErrors: true });
    const page = await context.newPage();
    await page.goto(url);
    process.stdout.write((await page.title()) + '\n');
  } finally {
    await browser.close();
  }
})().catch((e) => {
  process.stderr.write(String(e && e.stack ? e.stack : e) + '\n');
  process.exit(1);
});
