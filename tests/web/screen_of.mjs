// Writes the 4000-byte text screen a program's page leaves once the program
// has ended, for the cross-build comparison; prints the exit code.
//   node tests/web/screen_of.mjs PROGRAM OUTPUT_FILE
import { writeFileSync } from 'node:fs';
import { openProgram, screenBytes, startBrowser, waitForEnd } from './browser.mjs';

const [program, output] = process.argv.slice(2);
const session = await startBrowser();
try {
  const page = await openProgram(session, program);
  const end = await waitForEnd(page);
  writeFileSync(output, Buffer.from(await screenBytes(page)));
  console.log(end.exitCode);
} finally {
  await session.close();
}
