// A static file server for the pages on 127.0.0.1. As a program: node serve.js DIR [PORT] serves DIR
// and prints the address (Ctrl+C stops it); as a module: serve(dir, port) -> Promise<server>.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png'
};

function serve(dir, port) {
  const root = path.resolve(dir);
  const server = http.createServer((req, res) => {
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (name.endsWith('/')) name += 'plndemo.html';
    const file = path.join(root, path.normalize(name));
    // Nothing outside the folder.
    if (file !== root && !file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, body) => {
      if (err) {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
        return;
      }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                           'Cache-Control': 'no-store' });
      res.end(body);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port || 0, '127.0.0.1', () => resolve(server));
  });
}

module.exports = { serve };

if (require.main === module) {
  const dir = process.argv[2];
  const port = Number(process.argv[3] || 8023);
  if (!dir) {
    console.error('usage: node serve.js DIR [PORT]');
    process.exit(2);
  }
  serve(dir, port).then((server) => {
    const at = `http://127.0.0.1:${server.address().port}`;
    console.log(`Pelrin demo page: ${at}/plndemo.html`);
    console.log(`picture viewer:   ${at}/plnview.html (Ctrl+C stops)`);
  }, (err) => {
    console.error(`serve.js: cannot listen on 127.0.0.1:${port}: ${err.message}`);
    process.exit(1);
  });
}
