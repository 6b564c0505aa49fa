// @ts-check
// Writes the 4000-byte text screen a program's page leaves once the program
// has ended, for the cross-machine comparison; prints the exit code.
//   node tests/web/screen_of.mjs PROGRAM OUTPUT_FILE [KEY...] [-- ARGUMENT...]
// KEY: a BIOS keystroke word in hexadecimal, typed ahead before the program
// starts; the words after -- are the program's arguments.
import { writeFileSync } from 'node:fs';
import { openProgram, screenBytes, startBrowser, waitForEnd } from './browser.mjs';

const [program, output, ...rest] = process.argv.slice(2);
const split = rest.indexOf('--');
const keyWords = split < 0 ? rest : rest.slice(0, split);
const args = split < 0 ? [] : rest.slice(split + 1);
const keys = keyWords.map((word) => {
  if (!/^[0-9A-Fa-f]{1,4}$/.test(word)) throw new Error(`not a BIOS key word: ${word}`);
  return parseInt(word, 16);
});
const session = await startBrowser();
try {
  const page = await openProgram(session, program, keys, args);
  const end = await waitForEnd(page);
  writeFileSync(output, Buffer.from(await screenBytes(page)));
  console.log(end.exitCode);
} finally {
  await session.close();
}
