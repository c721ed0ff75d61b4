// Debian's Chromium, driven headless. The browser's profile, cache and home
// all live in a fresh temporary folder, never the user's own.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

import { startServer } from './server.mjs';

export const CHROMIUM = process.env.MORKHAAL_CHROMIUM ?? '/usr/bin/chromium';

export async function launchBrowser() {
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'morkhaal-chromium-'));
    const browser = await chromium.launch({
        executablePath: CHROMIUM,
        headless: true,
        chromiumSandbox: false,
        args: [
            '--no-sandbox',
            '--disable-gpu',
            '--disable-quic',
            '--no-first-run',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
        ],
        env: { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, 'config'), XDG_CACHE_HOME: path.join(home, 'cache') },
    });
    return {
        browser,
        close: async () => {
            await browser.close();
            fs.rmSync(home, { recursive: true, force: true });
        },
    };
}

/** A page at the given viewport that records every console error and uncaught exception. */
export async function openPage(browser, { width = 1240, height = 900, init } = {}) {
    const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1 });
    const page = await context.newPage();
    const errors = [];
    page.on('console', (m) => {
        if (m.type() === 'error') errors.push(m.text());
    });
    page.on('pageerror', (e) => errors.push(String(e)));
    if (init) await page.addInitScript(init.script, init.arg);
    return { page, errors, close: () => context.close() };
}

/**
 * One page server and one browser for a test file, started before its tests
 * and closed after them. `open` loads `route` in a fresh page and waits until
 * the page has started (its version shown, or shown as `version`); the page
 * must end its test without a console error.
 */
export function pageFixture() {
    let server;
    let launched;

    before(async () => {
        server = await startServer();
        launched = await launchBrowser();
    });

    after(async () => {
        await launched?.close();
        await server?.close();
    });

    return {
        get url() {
            return server.url;
        },
        get browser() {
            return launched.browser;
        },
        async open(t, { route = '/index.html', width, height, init, version } = {}) {
            const opened = await openPage(launched.browser, { width, height, init });
            t.after(async () => {
                await opened.close();
                assert.deepEqual(opened.errors, [], 'console errors');
            });
            await opened.page.goto(`${server.url}${route}`);
            await opened.page.waitForFunction((expected) => {
                const shown = document.getElementById('version')?.textContent;
                return expected === undefined ? shown !== '' : shown === expected;
            }, version);
            return opened;
        },
    };
}
