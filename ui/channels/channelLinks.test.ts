import { describe, expect, it } from 'vitest';
import { allowedChannelHosts, isAllowedChannelLink } from './channelLinks';

describe('links a manifest may offer', () => {
  it('are on the hosts of the channels, the website and the chat link', () => {
    expect([...allowedChannelHosts].sort()).toEqual(['wa.me', 'www.trevanholm.com']);
  });

  it.each([
    ['https://www.trevanholm.com/latestnews/', true],
    ['HTTPS://WWW.TREVANHOLM.COM/ourproducts/', true],
    ['https://wa.me/963944120120', true],
    ['https://www.trevanholm.com:8443/x', true],
    ['http://www.trevanholm.com/latestnews/', false],
    ['https://elsewhere.example/', false],
    ['https://www.trevanholm.com.elsewhere.example/', false],
    ['https://trevanholm.com/', false],
    [' https://www.trevanholm.com/', false],
    ['//www.trevanholm.com/', false],
    ['javascript:alert(1)', false],
    ['mailto:info@trevanholm.com', false],
    ['https://', false],
    [42, false],
    [null, false],
  ])('%j: %s', (value, expected) => {
    expect(isAllowedChannelLink(value)).toBe(expected);
  });
});
