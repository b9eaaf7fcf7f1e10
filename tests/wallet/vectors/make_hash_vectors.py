#!/usr/bin/python3
"""Writes hash_vectors.h: Keccak-256 digests from Debian's python3-pycryptodome, and
EIP-155's worked example checked here against python3-ecdsa's RFC 6979 signer.

    apt-get install python3-pycryptodome python3-ecdsa
    /usr/bin/python3 make_hash_vectors.py

Not run by CI; the header it writes is committed.
"""
import hashlib
from pathlib import Path

from Cryptodome.Hash import keccak
from ecdsa import SECP256k1, SigningKey
from ecdsa.util import sigencode_strings_canonize


def k256(data: bytes) -> str:
    return keccak.new(digest_bits=256, data=data).hexdigest()


def pattern(n: int) -> bytes:
    return bytes((i * 7 + 3) % 256 for i in range(n))


keccak_cases = [
    ("empty", b""),
    ("abc", b"abc"),
    ("fox", b"The quick brown fox jumps over the lazy dog"),
] + [(f"{n} bytes", pattern(n)) for n in (1, 135, 136, 137, 271, 272, 273, 1000)]

# EIP-155's worked example, as the EIP publishes it.
EIP155_KEY = bytes.fromhex("46" * 32)
EIP155_SIGNING_DATA = bytes.fromhex(
    "ec098504a817c800825208943535353535353535353535353535353535353535880de0b6b3a764000080018080")
EIP155_SIGNING_HASH = "daf5a779ae972f972197303d7b574746c7ef83eadac0f2791ad23db92e4c8e53"
EIP155_V = 37
EIP155_R = 18515461264373351373200002665853028612451056578545711640558177340181847433846
EIP155_S = 46948507304638947509940763649030358759909902576025900602547168820602576006531

assert k256(EIP155_SIGNING_DATA) == EIP155_SIGNING_HASH
sk = SigningKey.from_string(EIP155_KEY, curve=SECP256k1)
r_bytes, s_bytes = sk.sign_digest_deterministic(
    bytes.fromhex(EIP155_SIGNING_HASH), hashfunc=hashlib.sha256, sigencode=sigencode_strings_canonize)
assert int.from_bytes(r_bytes, "big") == EIP155_R and int.from_bytes(s_bytes, "big") == EIP155_S
recid = EIP155_V - (1 * 2 + 35)
assert recid in (0, 1)

lines = [
    "// Written by make_hash_vectors.py from python3-pycryptodome and python3-ecdsa; do not edit.",
    "#pragma once",
    "",
    "namespace velto::test {",
    "",
    "struct KeccakVector {",
    "    const char *name;",
    "    const char *input; // hex",
    "    const char *digest;",
    "};",
    "",
    "inline const KeccakVector kKeccakVectors[] = {",
]
for name, data in keccak_cases:
    lines.append(f'    {{"{name}", "{data.hex()}", "{k256(data)}"}},')
lines += [
    "};",
    "",
    "// SHA3-256 of the empty input (hashlib): a Keccak-256 must not give it.",
    f'inline const char *const kSha3_256OfEmpty = "{hashlib.sha3_256(b"").hexdigest()}";',
    "",
    "// EIP-155's worked example (chain id 1): its legacy fields, key and signature.",
    "struct Eip155Example {",
    "    const char *secret;",
    "    const char *signingData;",
    "    const char *signingHash;",
    "    const char *r;",
    "    const char *s;",
    "    int recoveryId;",
    "};",
    "inline const Eip155Example kEip155Example{",
    f'    "{EIP155_KEY.hex()}",',
    f'    "{EIP155_SIGNING_DATA.hex()}",',
    f'    "{EIP155_SIGNING_HASH}",',
    f'    "{r_bytes.hex()}",',
    f'    "{s_bytes.hex()}",',
    f"    {recid},",
    "};",
    "",
    "} // namespace velto::test",
    "",
]
Path(__file__).with_name("hash_vectors.h").write_text("\n".join(lines))
print("wrote hash_vectors.h")
