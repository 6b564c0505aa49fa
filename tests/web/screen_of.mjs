// @ts-check
// Writes the 4000-byte text screen a program's page leaves once the program
// has ended, for the cross-machine comparison; prints the exit code.
//   node tests/web/screen_of.mjs [--drive-hooks JSON] [--stored DIR] PROGRAM OUTPUT_FILE [KEY...] [-- ARGUMENT...]
// KEY: a BIOS keystroke word in hexadecimal, typed ahead before the program
// starts; the words after -- are the program's arguments. --drive-hooks:
// what the page's drive is made to do (window.textscreenDriveHooks: a
// capacity in bytes, the storage refusing), as a JSON object. --stored:
// where to write what the page's storage then holds (drive C:'s folder).
import { writeFileSync } from 'node:fs';
import { openProgram, screenBytes, startBrowser, waitForEnd } from './browser.mjs';
import { writeStored } from './stored.mjs';

let words = process.argv.slice(2);
/** @type {object | undefined} */
let driveHooks;
/** @type {string | undefined} */
let stored;
for (;;) {
  if (words[0] === '--drive-hooks') {
    const parsed = JSON.parse(words[1] ?? '');
    if (typeof parsed !== 'object' || parsed === null) throw new Error('--drive-hooks: not a JSON object');
    driveHooks = parsed;
  } else if (words[0] === '--stored') {
    if (!words[1]) throw new Error('--stored: no directory');
    stored = words[1];
  } else {
    break;
  }
  words = words.slice(2);
}
const [program, output, ...rest] = words;
const split = rest.indexOf('--');
const keyWords = split < 0 ? rest : rest.slice(0, split);
const args = split < 0 ? [] : rest.slice(split + 1);
const keys = keyWords.map((word) => {
  if (!/^[0-9A-Fa-f]{1,4}$/.test(word)) throw new Error(`not a BIOS key word: ${word}`);
  return parseInt(word, 16);
});
const session = await startBrowser();
try {
  const page = await openProgram(session, program, keys, args, driveHooks);
  const end = await waitForEnd(page);
  writeFileSync(output, Buffer.from(await screenBytes(page)));
  if (stored) await writeStored(page, stored);
  console.log(end.exitCode);
} finally {
  await session.close();
}
