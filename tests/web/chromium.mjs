// @ts-check
// Debian's Chromium (or $CHROMIUM), headless with a fresh profile, driven
// over the DevTools protocol by puppeteer-core: for the browser tests and the
// web loop benchmark.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

// Launches the browser, to be closed with close().
/**
 * @param {{ executablePath?: string, protocolTimeout?: number }} [options]
 */
export async function launchChromium({ executablePath = chromium, protocolTimeout } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'textscreen-chromium-'));
  const args = [
    '--headless',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--user-data-dir=${profile}`,
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath,
    headless: true,
    args,
    protocolTimeout,
    // Scroll bars as a desktop shows them, taking room.
    ignoreDefaultArgs: ['--enable-automation', '--hide-scrollbars'],
  });
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
