// Decodes Shift_JIS as browsers do (the WHATWG Encoding Standard's decoder), for the page tests.
//   node decode.js IN OUT
// IN holds records, each a byte count (uint32, little-endian) and the bytes; each is decoded on
// its own, and OUT gets for each a count of UTF-16 code units (uint32) and the units (UTF-16LE).
'use strict';
const fs = require('fs');
const {TextDecoder} = require('./text-encoding.js');

const input = fs.readFileSync(process.argv[2]);
const decoder = new TextDecoder('shift_jis');
const out = [];
for (let at = 0; at < input.length;) {
  const size = input.readUInt32LE(at);
  at += 4;
  const text = decoder.decode(input.subarray(at, at + size));
  at += size;
  const record = Buffer.alloc(4 + 2 * text.length);
  record.writeUInt32LE(text.length, 0);
  record.write(text, 4, 'utf16le');
  out.push(record);
}
fs.writeFileSync(process.argv[3], Buffer.concat(out));
