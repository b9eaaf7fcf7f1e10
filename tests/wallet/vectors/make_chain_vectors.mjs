// Writes chain_vectors.h (RLP and EIP-1559 transfers) and the native library's
// bech32_vectors.h from independent implementations installed from npm:
//   npm install ethers@6 @ethereumjs/rlp@5 bech32@2
//   node make_chain_vectors.mjs
// Not run by CI; the headers it writes are committed.
import { writeFileSync } from 'node:fs';
import { RLP } from '@ethereumjs/rlp';
import { bech32 } from 'bech32';
import { Transaction, Wallet, Interface, getBytes, keccak256, toBeArray } from 'ethers';

const hex = (u8) => Buffer.from(u8).toString('hex');
const utf8 = (s) => new TextEncoder().encode(s);
const cstr = (s) => JSON.stringify(s);

// ---- RLP: strings, integers, nested and long lists, both length boundaries.
const bytesOf = (n, f) => Uint8Array.from({ length: n }, (_, i) => f(i));
const rlpCases = [
  ['dog', utf8('dog')],
  ['empty string', new Uint8Array()],
  ['byte 00', Uint8Array.of(0x00)],
  ['byte 7f', Uint8Array.of(0x7f)],
  ['byte 80', Uint8Array.of(0x80)],
  ['55 bytes', bytesOf(55, (i) => 0x61 + (i % 26))],
  ['56 bytes', bytesOf(56, (i) => 0x61 + (i % 26))],
  ['300 bytes', bytesOf(300, (i) => i % 256)],
  ['integer 15', toBeArray(15n)],
  ['integer 1024', toBeArray(1024n)],
  ['integer 2^64', toBeArray(1n << 64n)],
  ['integer 2^256-1', toBeArray((1n << 256n) - 1n)],
  ['cat dog', [utf8('cat'), utf8('dog')]],
  ['empty list', []],
  ['set of three', [[], [[]], [[], [[]]]]],
  ['list payload 55', [bytesOf(54, () => 0x62)]],
  ['list payload 56', [bytesOf(55, () => 0x62)]],
  ['long list', Array.from({ length: 30 }, (_, i) => utf8('item' + i))],
];
// A C++ item expression for the client's encoder.
const item = (v) =>
  v instanceof Uint8Array
    ? `RlpItem(QByteArray::fromHex(${cstr(hex(v))}))`
    : `RlpItem::list({${v.map(item).join(', ')}})`;

// ---- EIP-1559 transfers on Base, signed by ethers (RFC 6979, low s).
const USDC = '0x833589fCD6eDb6E08f4c7C32D4f71b54bdA02913';
const erc20 = new Interface(['function transfer(address to, uint256 amount)']);
const keys = [
  '0x4646464646464646464646464646464646464646464646464646464646464646',
  '0x8da4ef21b864d2cc526dbdb2a120bd2874c36c9d0a1fb7f8c63d7f7a8b41de8f',
];
const recipients = ['0x3535353535353535353535353535353535353535', '0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045'];
const transfers = [
  { name: 'eth nonce 0, one wei', key: 0, to: 1, nonce: 0n, value: 1n, usdc: null, prio: 1500000000n, max: 3500000000n, gas: 25200n },
  { name: 'eth large nonce and amount', key: 1, to: 0, nonce: (1n << 40n) + 5n, value: 123456789012345678901234n, usdc: null, prio: 1000000n, max: 2001000000n, gas: 25201n },
  { name: 'eth zero value', key: 0, to: 0, nonce: 127n, value: 0n, usdc: null, prio: 0n, max: 1n, gas: 21000n },
  { name: 'usdc 1.5', key: 0, to: 1, nonce: 7n, value: 0n, usdc: 1500000n, prio: 1500000000n, max: 1500000000n, gas: 62400n },
  { name: 'eth half', key: 1, to: 1, nonce: 1n, value: 500000000000000000n, usdc: null, prio: 1500000000n, max: 1600000000n, gas: 25200n },
  { name: 'eth nonce 2', key: 1, to: 1, nonce: 2n, value: 500000000000000000n, usdc: null, prio: 1500000000n, max: 1600000000n, gas: 25200n },
  { name: 'usdc zero', key: 0, to: 0, nonce: 8n, value: 0n, usdc: 0n, prio: 1n, max: 1n, gas: 52000n },
  { name: 'usdc large', key: 1, to: 0, nonce: 18446744073709551615n, value: 0n, usdc: 1n << 200n, prio: 2n, max: 3n, gas: 100000n },
];
const txRows = transfers.map((t) => {
  const wallet = new Wallet(keys[t.key]);
  const data = t.usdc === null ? '0x' : erc20.encodeFunctionData('transfer', [recipients[t.to], t.usdc]);
  const tx = Transaction.from({
    type: 2, chainId: 8453n, nonce: Number(t.nonce) === Number(t.nonce) && t.nonce <= BigInt(Number.MAX_SAFE_INTEGER) ? Number(t.nonce) : undefined,
    maxPriorityFeePerGas: t.prio, maxFeePerGas: t.max, gasLimit: t.gas,
    to: t.usdc === null ? recipients[t.to] : USDC, value: t.value, data, accessList: [],
  });
  // ethers keeps nonces as JS numbers: a nonce beyond 2^53 is written into the RLP by hand below.
  let unsigned = tx.unsignedSerialized;
  let digest = tx.unsignedHash;
  if (tx.nonce === undefined || BigInt(tx.nonce) !== t.nonce) {
    const fields = [toBeArray(8453n), toBeArray(t.nonce), toBeArray(t.prio), toBeArray(t.max), toBeArray(t.gas),
      getBytes(t.usdc === null ? recipients[t.to] : USDC), toBeArray(t.value), getBytes(data), []];
    unsigned = '0x02' + hex(RLP.encode(fields));
    digest = keccak256(unsigned);
  }
  const sig = wallet.signingKey.sign(digest);
  let raw, hash;
  if (tx.nonce !== undefined && BigInt(tx.nonce) === t.nonce) {
    tx.signature = sig;
    raw = tx.serialized;
    hash = tx.hash;
  } else {
    const fields = [toBeArray(8453n), toBeArray(t.nonce), toBeArray(t.prio), toBeArray(t.max), toBeArray(t.gas),
      getBytes(t.usdc === null ? recipients[t.to] : USDC), toBeArray(t.value), getBytes(data), [],
      toBeArray(BigInt(sig.yParity)), toBeArray(BigInt(sig.r)), toBeArray(BigInt(sig.s))];
    raw = '0x02' + hex(RLP.encode(fields));
    hash = keccak256(raw);
  }
  return `    {${cstr(t.name)}, ${cstr(keys[t.key].slice(2))}, ${cstr(wallet.address.toLowerCase())}, ` +
    `${cstr(t.nonce.toString())}, ${cstr(t.prio.toString())}, ${cstr(t.max.toString())}, ${cstr(t.gas.toString())}, ` +
    `${cstr(recipients[t.to])}, ${cstr(t.value.toString())}, ${t.usdc === null ? 'nullptr' : cstr(t.usdc.toString())},\n` +
    `     ${cstr(unsigned.slice(2))},\n     ${cstr(digest.slice(2))},\n` +
    `     ${cstr(sig.r.slice(2))}, ${cstr(sig.s.slice(2))}, ${sig.yParity},\n     ${cstr(raw.slice(2))},\n     ${cstr(hash)}},`;
});

let out = `// Written by make_chain_vectors.mjs from npm's @ethereumjs/rlp and ethers; do not edit.
#pragma once
#include "wallet/rlp.h"

#include <QByteArray>

namespace velto::test {

struct RlpVector {
    const char *name;
    RlpItem item;
    const char *encoded; // hex, from @ethereumjs/rlp
};

inline std::vector<RlpVector> rlpVectors()
{
    return {
${rlpCases.map(([n, v]) => `        {${cstr(n)}, ${item(v)},\n         ${cstr(hex(RLP.encode(v)))}},`).join('\n')}
    };
}

// EIP-1559 transfers on chain 8453 signed by ethers (RFC 6979 nonces, low s).
struct Eip1559Vector {
    const char *name;
    const char *secret; // hex
    const char *sender; // the key's address, lower case
    const char *nonce;  // decimal
    const char *maxPriorityFeePerGas;
    const char *maxFeePerGas;
    const char *gasLimit;
    const char *recipient;
    const char *value;      // wei, decimal
    const char *usdcAmount; // null for an ETH transfer
    const char *payload;    // 0x02 || rlp(unsigned fields), hex
    const char *digest;
    const char *r;
    const char *s;
    int yParity;
    const char *raw;
    const char *hash; // "0x" + hex
};

inline const Eip1559Vector kEip1559Vectors[] = {
${txRows.join('\n')}
};

} // namespace velto::test
`;
writeFileSync(new URL('./chain_vectors.h', import.meta.url), out);

// ---- bech32: BIP-173's valid mainnet segwit v0 addresses, and further programs
// encoded by npm's bech32.
const bip173 = ['BC1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7KV8F3T4', 'bc1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3qccfmv3'];
const rows = [];
for (const a of bip173) {
  try {
    const d = bech32.decode(a.toLowerCase());
    const program = bech32.fromWords(d.words.slice(1));
    rows.push([hex(program), a.toLowerCase(), 'BIP-173']);
  } catch (e) {
    console.error('not a valid bech32 address:', a, e.message);
  }
}
for (const seed of [0, 1, 0x55, 0xff]) {
  const program = bytesOf(20, (i) => (seed * 31 + i * 7) & 0xff);
  rows.push([hex(program), bech32.encode('bc', [0, ...bech32.toWords(program)]), 'npm bech32']);
}
writeFileSync(new URL('../../../native/velto_crypto_ffi/tests/bech32_vectors.h', import.meta.url),
`// Written by tests/wallet/vectors/make_chain_vectors.mjs; do not edit.
#pragma once

struct Bech32Vector {
  const char* program;  // hex witness program (version 0)
  const char* address;
  const char* source;
};

inline const Bech32Vector kBech32Vectors[] = {
${rows.map((r) => `    {${cstr(r[0])},\n     ${cstr(r[1])}, ${cstr(r[2])}},`).join('\n')}
};
`);
console.log('wrote chain_vectors.h and bech32_vectors.h');
