// Written by tests/wallet/vectors/make_chain_vectors.mjs; do not edit.
#pragma once

struct Bech32Vector {
  const char* program;  // hex witness program (version 0)
  const char* address;
  const char* source;
};

inline const Bech32Vector kBech32Vectors[] = {
    {"751e76e8199196d454941c45d1b3a323f1433bd6", "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4", "BIP-173"},
    {"1863143c14c5166804bd19203356da136c985678cd4d27a1b8c6329604903262",
     "bc1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3qccfmv3", "BIP-173"},
    {"00070e151c232a31383f464d545b626970777e85", "bc1qqqrsu9guyv4rzwplgex4gkmzd9c8wl59y70gdx", "npm bech32"},
    {"1f262d343b424950575e656c737a81888f969da4", "bc1qrunz6dpmgfy4q467v4k8x75p3z8ed8dycpj695", "npm bech32"},
    {"4b525960676e757c838a91989fa6adb4bbc2c9d0", "bc1qfdf9jcr8de6hequ2jxvflf4dkjau9jwsgsj4cv", "npm bech32"},
    {"e1e8eff6fd040b121920272e353c434a51585f66", "bc1qu85wlahaqs93yxfqyuhr20zrffg4shmxdm4fpm", "npm bech32"},
};
