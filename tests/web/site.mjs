// @ts-check
// Where the web build laid out the pages: WEB_SITE_DIR, else build/web/site.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const site = process.env.WEB_SITE_DIR || join(here, '../../build/web/site');
