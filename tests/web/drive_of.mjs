// @ts-check
// Runs a program's page with a drive of its own (a fresh browser profile)
// and, once the program has ended, writes out everything the page's origin
// keeps in its storage: the drive's folder and what lies beside it, as files
// and folders under OUTPUT_DIR; prints the exit code.
//   node tests/web/drive_of.mjs PROGRAM OUTPUT_DIR [KEY...]
// KEY: a BIOS keystroke word in hexadecimal, typed ahead before the program starts.
import { openProgram, startBrowser, waitForEnd } from './browser.mjs';
import { writeStored } from './stored.mjs';

const [program, output, ...keyWords] = process.argv.slice(2);
const keys = keyWords.map((word) => {
  if (!/^[0-9A-Fa-f]{1,4}$/.test(word)) throw new Error(`not a BIOS key word: ${word}`);
  return parseInt(word, 16);
});
const session = await startBrowser();
try {
  const page = await openProgram(session, program, keys);
  const end = await waitForEnd(page);
  await writeStored(page, output);
  console.log(end.exitCode);
} finally {
  await session.close();
}
