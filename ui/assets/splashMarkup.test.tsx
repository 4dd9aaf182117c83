// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { act, cleanup, screen } from '@testing-library/react';
import { hydrateRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultSnapshot } from '../core/defaults';
import { memoryStore, type MemoryStore } from '../core/testing/memoryStore';
import { AppRoot } from '../shell/AppRoot';
import { installLocalStorage, installWindowWidth } from '../shell/testing/pageStubs';
import { freshHouseholdStore } from '../shell/testing/swappableStore';
import { splashMarkup } from './splashMarkup';

vi.mock('../core/householdStore', async (original) =>
  (await import('../shell/testing/swappableStore')).withSwappableStore(await original()),
);

let backend: MemoryStore;
let container: HTMLElement;
let root: Root | null = null;

beforeEach(() => {
  installWindowWidth(1280);
  installLocalStorage();
  const snapshot = defaultSnapshot();
  snapshot.familyProfile = { ...snapshot.familyProfile, isConfigured: true };
  backend = memoryStore({ data: snapshot, revision: 1 });
  freshHouseholdStore(backend);
  container = document.createElement('div');
  container.id = 'root';
  document.body.append(container);
});

afterEach(() => {
  // The root's timers and effects must not outlive the page the test made.
  act(() => root?.unmount());
  root = null;
  cleanup();
  container.remove();
});

describe('the splash drawn by the document', () => {
  it.each<{ name: string; before: () => Promise<void> | void }>([
    { name: 'while the data loads', before: () => void backend.hold('load') },
    {
      // The data may be in before the interface takes the page over; its first render is still
      // the splash the document shows.
      name: 'when the data has loaded already',
      before: async () => {
        const { householdStore } = await import('../core/householdStore');
        await householdStore.getState().initialize();
      },
    },
  ])('is taken over by the first render unchanged: $name', async ({ before }) => {
    await before();
    container.innerHTML = splashMarkup();
    const drawn = container.querySelector('.splash');
    const logo = container.querySelector('img');
    const failures: unknown[] = [];
    const errors = vi.spyOn(console, 'error').mockImplementation((...args) => failures.push(args));
    await act(async () => {
      root = hydrateRoot(container, <AppRoot />, {
        onRecoverableError: (error) => failures.push(error),
      });
    });
    errors.mockRestore();
    expect(failures).toEqual([]);
    expect(container.querySelector('.splash')).toBe(drawn);
    expect(container.querySelector('img')).toBe(logo);
    expect(screen.getByRole('status').textContent).toContain('Qelvora');
  });
});

it("gives the host's window, before the page paints, the colour the splash starts with", () => {
  const read = (path: string) => readFileSync(new URL(path, import.meta.url), 'utf8');
  const host = /kSplashBackground = "(#[0-9a-f]{6})"/i.exec(read('../../src/app/application.cpp'));
  const splash = /\.splash \{[^}]*background: linear-gradient\(to bottom, (#[0-9a-f]{6})/i.exec(
    read('../shell/SplashScreen.css'),
  );
  expect(host?.[1]).toBeDefined();
  expect(host?.[1].toLowerCase()).toBe(splash?.[1].toLowerCase());
});
