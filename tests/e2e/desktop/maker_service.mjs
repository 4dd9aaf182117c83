// A stand-in for the maker's web service on 127.0.0.1, for the desktop end-to-end tests of the
// test build (qelvora-test-service). It is an HTTP proxy that accepts CONNECT only to the maker's
// host on port 443 and answers those tunnels itself over TLS, with a certificate for the maker's
// host signed by a certificate authority made for this run. The program under test reaches it
// through two switches of the test build (see the README's testing section):
//   QELVO_TEST_MAKER_PROXY  the proxy's address, http://127.0.0.1:<port> (a free port each run)
//   QELVO_TEST_MAKER_CERTS  a PEM file: the service's certificate, then the authority's
// The page keeps asking the maker's real addresses, so the shipped policy and addresses are the
// ones under test.
import { execFileSync } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer as createHttpServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

function openssl(folder, ...args) {
  execFileSync('openssl', args, { cwd: folder, stdio: ['ignore', 'ignore', 'pipe'] });
}

// A throw-away authority and a certificate for `host` signed by it, valid for two days.
function makeCertificates(folder, host) {
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  openssl(folder, 'req', '-x509', ...ec, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2',
    '-subj', '/CN=Qelvora test authority',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign');
  openssl(folder, 'req', ...ec, '-keyout', 'service.key', '-out', 'service.csr', '-subj', `/CN=${host}`);
  writeFileSync(
    join(folder, 'service.ext'),
    `subjectAltName=DNS:${host}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n`,
  );
  openssl(folder, 'x509', '-req', '-in', 'service.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key',
    '-CAcreateserial', '-out', 'service.pem', '-days', '2', '-extfile', 'service.ext');
  const certificates = join(folder, 'certificates.pem');
  writeFileSync(
    certificates,
    readFileSync(join(folder, 'service.pem'), 'utf8') + readFileSync(join(folder, 'ca.pem'), 'utf8'),
  );
  return { key: readFileSync(join(folder, 'service.key')), cert: readFileSync(join(folder, 'service.pem')), certificates };
}

/**
 * Starts the service for `host` (the maker's host of the build). `answer(path, reply)` sets what a
 * path answers: { status, body, headers } or a value served as JSON; other paths answer 404. With
 * `hold: n` in the reply only the first n bytes of the body are sent, and the answer stays open
 * until the service stops.
 * `requests` lists every request served ({ path, query, origin }); `tunnels` every CONNECT target.
 */
export async function startMakerService(host) {
  const folder = mkdtempSync(join(tmpdir(), 'qelvo-maker-'));
  const { key, cert, certificates } = makeCertificates(folder, host);
  const replies = new Map();
  const requests = [];
  const tunnels = [];
  const sockets = new Set();

  const site = createHttpsServer({ key, cert }, (request, response) => {
    const address = new URL(request.url, `https://${host}`);
    requests.push({ path: address.pathname, query: address.search, origin: request.headers.origin });
    const reply = replies.get(address.pathname);
    if (reply === undefined) {
      response.writeHead(404, { 'content-type': 'text/plain' });
      response.end('not found');
      return;
    }
    const { status = 200, body, headers = {}, hold } =
      typeof reply === 'object' && reply !== null && 'body' in reply ? reply : { body: JSON.stringify(reply) };
    response.writeHead(status, {
      'content-type': 'application/json; charset=utf-8',
      // The page's origin is the program's own scheme; the real service allows any origin too.
      'access-control-allow-origin': '*',
      ...(hold === undefined ? {} : { 'content-length': String(Buffer.byteLength(body)) }),
      ...headers,
    });
    if (hold !== undefined) {
      response.write(Buffer.from(body).subarray(0, hold));
      return;
    }
    response.end(body);
  });

  const proxy = createHttpServer((request, response) => {
    response.writeHead(405);
    response.end();
  });
  proxy.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  proxy.on('connect', (request, socket, head) => {
    tunnels.push(request.url);
    if (request.url !== `${host}:443`) {
      socket.end('HTTP/1.1 403 Forbidden\r\n\r\n');
      return;
    }
    socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
    if (head.length > 0) socket.unshift(head);
    site.emit('connection', socket);
  });
  proxy.listen(0, '127.0.0.1');
  await once(proxy, 'listening');

  let stopped = false;
  return {
    proxy: `http://127.0.0.1:${proxy.address().port}`,
    certificates,
    requests,
    tunnels,
    answer(path, reply) {
      replies.set(path, reply);
    },
    /** The switches that point the test build at this service. */
    env() {
      return { QELVO_TEST_MAKER_PROXY: this.proxy, QELVO_TEST_MAKER_CERTS: certificates };
    },
    /** Stops answering: new connections are refused and open ones closed. */
    async stop() {
      if (stopped) return;
      stopped = true;
      const closed = once(proxy, 'close');
      proxy.close();
      for (const socket of sockets) socket.destroy();
      await closed;
    },
    /** Stops and removes the certificates. */
    async dispose() {
      await this.stop();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}
