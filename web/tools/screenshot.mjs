// Saves a screenshot of the live view once it shows a few frames:
//   node web/tools/screenshot.mjs URL FILE.png [SELECT_INDEX]
// Exits 1 when the page shows no frame within 20 s.
import { launchBrowser } from './chromium.mjs';

const [url, file, select] = process.argv.slice(2);
if (!url || !file) {
  console.error('usage: node web/tools/screenshot.mjs URL FILE.png [OBJECT_INDEX]');
  process.exit(2);
}

const browser = await launchBrowser();
let status = 0;
try {
  const page = await browser.context.newPage();
  await page.goto(url, { timeout: 15000 });
  const deadline = Date.now() + 20000;
  while (!(await page.evaluate(() => window.wenloxView?.state().frames > 10))) {
    if (Date.now() > deadline) throw new Error(`no frames shown at ${url} within 20 s`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  if (select !== undefined) await page.click(`#object-tree li[data-index="${Number(select)}"] > .tree-row`);
  await new Promise((resolve) => setTimeout(resolve, 800));
  await page.screenshot({ path: file });
  console.log(`screenshot of ${url} saved to ${file}`);
} catch (error) {
  console.error(`screenshot failed: ${error.message}`);
  status = 1;
} finally {
  await browser.close();
}
process.exit(status);
