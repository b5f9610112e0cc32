// The page's first screen: the 3-D scene keeps most of the window's height at a phone's, a
// laptop's and a desktop's width, whether an object is selected or not (hidden elements
// such as the new-run bar take no row of their own).
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { SUITE_DEADLINE_MS, launchBrowser, openPage, startFeed, waitFor } from './harness.mjs';

const SIZES = [
  { width: 390, height: 844 },
  { width: 1280, height: 760 },
  { width: 1920, height: 1080 },
];

describe('view layout', { timeout: SUITE_DEADLINE_MS }, () => {
  let feed;
  let browser;
  let page;
  let errors;

  before(async () => {
    feed = await startFeed();
    browser = await launchBrowser();
    ({ page, errors } = await openPage(browser.context, feed.url));
    await waitFor(page, () => window.wenloxView?.state().frames > 5);
  });

  after(async () => {
    await browser?.close();
    await feed?.stop();
  });

  const sceneShare = () =>
    page.evaluate(() => document.getElementById('viewport').getBoundingClientRect().height / window.innerHeight);

  const selectArm = async () => {
    await page.click('#object-tree li[data-index="1"] > .tree-row');
    await waitFor(page, () => window.wenloxView.state().selected === 1);
  };

  // A click on the scene where no object is lets the selection go: one of its corners away
  // from the camera bar. On a narrow screen the page scrolls, and the scene is scrolled back
  // to first.
  const deselect = async () => {
    await page.evaluate(() => window.scrollTo(0, 0));
    const corners = await page.$eval('#viewport', (element) => {
      const { top, right, bottom, left } = element.getBoundingClientRect();
      return [
        [right - 4, bottom - 4],
        [right - 4, top + 4],
        [left + 4, bottom - 4],
      ];
    });
    for (const [x, y] of corners) {
      await page.mouse.click(x, y);
      if (await page.evaluate(() => window.wenloxView.state().selected === null)) return;
    }
    assert.fail('no corner of the scene let the selection go');
  };

  for (const size of SIZES) {
    test(`at ${size.width} x ${size.height} the scene keeps most of the height`, async () => {
      await page.setViewportSize(size);
      await page.reload();
      await waitFor(page, () => window.wenloxView?.state().frames > 5);
      const shares = { 'nothing selected': await sceneShare() };
      await selectArm();
      shares['an object selected'] = await sceneShare();
      await deselect();
      shares['after the deselection'] = await sceneShare();
      for (const [when, share] of Object.entries(shares))
        assert.ok(share > 0.5, `${when}: the scene has ${(share * 100).toFixed(0)} % of the height`);
      assert.ok(await page.evaluate(() => document.getElementById('new-run').hidden), 'the new-run bar is hidden');
    });
  }

  test('no page errors', () => {
    assert.deepEqual(errors, []);
  });
});
