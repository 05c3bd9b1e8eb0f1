KESTRELON-SIGNATURE 1
name: kestrelon
version: 32768
sha256: 00
signature: 11
