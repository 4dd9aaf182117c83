// @vitest-environment jsdom
import { render, screen, cleanup } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { AppRoot } from './AppRoot';
import { buildSettings } from '../core/buildSettings';

afterEach(cleanup);

describe('AppRoot', () => {
  it('shows the Arabic product title from the build settings', () => {
    render(<AppRoot />);
    expect(screen.getByRole('heading').textContent).toBe(buildSettings.productNameAr);
    expect(buildSettings.productNameAr).not.toBe('');
    expect(screen.getByText(`الإصدار ${buildSettings.version}`)).toBeTruthy();
  });
});
