// A static server for the page on 127.0.0.1, the way the plug-in serves it:
// the page's own folder, the framework's script library under juce/ and the
// segment display face under fonts/.

import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const REPO = path.resolve(here, '../../..');
export const WEBUI = path.join(REPO, 'WebUI');

const JUCE_SCRIPTS =
    process.env.MORKHAAL_JUCE_JS ??
    path.join(REPO, '.deps/juce-8.0.6/modules/juce_gui_extra/native/javascript');
const SEGMENT_FONT = process.env.MORKHAAL_SEGMENT_FONT ?? '/usr/share/fonts/truetype/dseg/DSEG14Classic-Regular.ttf';

const TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.png': 'image/png',
    '.jpg': 'image/jpeg',
    '.svg': 'image/svg+xml',
    '.ttf': 'font/ttf',
};

function resolve(urlPath) {
    const clean = path.posix.normalize(decodeURIComponent(urlPath));
    if (clean.includes('\0') || clean.split('/').includes('..')) return null;
    if (clean === '/' || clean === '') return path.join(WEBUI, 'index.html');
    if (clean === '/fonts/digital-7.ttf') return SEGMENT_FONT;
    if (clean.startsWith('/juce/')) return path.join(JUCE_SCRIPTS, clean.slice('/juce/'.length));
    return path.join(WEBUI, clean);
}

/** Starts the server; answers { url, close }. */
export async function startServer() {
    const server = http.createServer(async (req, res) => {
        const file = resolve(new URL(req.url, 'http://127.0.0.1').pathname);
        try {
            if (!file) throw new Error('outside');
            const body = await fs.readFile(file);
            res.writeHead(200, {
                'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream',
                'cache-control': 'no-store',
            });
            res.end(body);
        } catch {
            res.writeHead(404, { 'content-type': 'text/plain' });
            res.end('not found');
        }
    });
    await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
    const { port } = server.address();
    return {
        url: `http://127.0.0.1:${port}`,
        close: () => new Promise((ok) => server.close(ok)),
    };
}
