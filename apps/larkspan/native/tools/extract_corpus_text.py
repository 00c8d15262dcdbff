#!/usr/bin/env python3
"""Writes the text fixture of the encoding detector's corpus test: real translated names
(countries, languages, currencies) from the iso-codes package's message catalogues, a slice of
about the same size for each language, as `language<TAB>text` lines.

    python3 tools/extract_corpus_text.py > tests/data/corpus_text.tsv

The choice of entries depends only on the catalogues, so the same iso-codes version gives the
same file."""

import gettext
import hashlib
import sys

LANGUAGES = (
    "de fr es pt it nl sv da nb fi ca is pl cs sk hu sl hr ru uk bg sr el tr he ar ja zh_CN zh_TW ko"
).split()
DOMAINS = ("iso_3166-1", "iso_639-2", "iso_4217")
BYTES_PER_LANGUAGE = 1500


def translations(language):
    found = {}
    for domain in DOMAINS:
        path = f"/usr/share/locale/{language}/LC_MESSAGES/{domain}.mo"
        try:
            with open(path, "rb") as f:
                catalog = gettext.GNUTranslations(f)._catalog
        except FileNotFoundError:
            continue
        for source, text in catalog.items():
            if source and isinstance(text, str) and text != source and "\t" not in text:
                found[f"{domain}:{source}"] = text.replace("\n", " ").strip()
    return found


def main():
    for language in LANGUAGES:
        entries = translations(language)
        if not entries:
            sys.exit(f"no catalogues for {language}: is iso-codes installed?")
        # A spread over all domains, in an order that depends on the entries only.
        order = sorted(entries, key=lambda k: hashlib.sha256(k.encode()).hexdigest())
        size = 0
        for key in order:
            text = entries[key]
            if not text:
                continue
            print(f"{language}\t{text}")
            size += len(text.encode())
            if size >= BYTES_PER_LANGUAGE:
                break


if __name__ == "__main__":
    main()
