// minisign keys and signatures made with Node's own Ed25519 and BLAKE2b, for the update tests of
// the desktop program: each test makes a key, hands the test build its public half
// (QELVO_TEST_UPDATE_KEY) and signs its packages with the secret half.
import { createHash, createPrivateKey, generateKeyPairSync, randomBytes, sign } from 'node:crypto';

const b64 = (bytes) => Buffer.from(bytes).toString('base64');

/** A new key: its id, the secret half (PKCS #8 PEM) and the build setting of the public half. */
export function makeUpdateKey() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const id = randomBytes(8);
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const keyLine = b64(Buffer.concat([Buffer.from('Ed'), id, raw]));
  const file = `untrusted comment: minisign public key ${Buffer.from(id).reverse().toString('hex').toUpperCase()}\n${keyLine}\n`;
  return {
    id: id.toString('hex'),
    secret: privateKey.export({ format: 'pem', type: 'pkcs8' }),
    setting: b64(file),
  };
}

/**
 * Base64 of the minisign signature file of `bytes` (prehashed with BLAKE2b-512, as minisign
 * signs by default), with `trustedComment` under the global signature.
 */
export function signPackage(bytes, key, trustedComment = 'timestamp:1735689600\tfile:package.tar.gz') {
  const secret = createPrivateKey(key.secret);
  const hash = createHash('blake2b512').update(bytes).digest();
  const signature = sign(null, hash, secret);
  const line = Buffer.concat([Buffer.from('ED'), Buffer.from(key.id, 'hex'), signature]);
  const global = sign(null, Buffer.concat([signature, Buffer.from(trustedComment)]), secret);
  const file =
    `untrusted comment: signature from the desktop tests\n${b64(line)}\n` +
    `trusted comment: ${trustedComment}\n${b64(global)}\n`;
  return b64(file);
}
