#!/usr/bin/env bash
# Fails when game code names TinyXML's document class outside the engine's own
# XML document: TiXmlDocument::LoadFile reads the disk only, so every XML load
# must go through CPXmlDocument, which reads through the file reader.
root=$1
hits=$(grep -rn 'TiXmlDocument' "$root/src" --include='*.h' --include='*.cpp' |
  grep -v "^$root/src/engine/PXmlDocument\.\(h\|cpp\):")
if [ -n "$hits" ]; then
  echo "TiXmlDocument used outside src/engine/PXmlDocument (use CPXmlDocument):"
  echo "$hits"
  exit 1
fi
