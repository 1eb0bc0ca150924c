#!/usr/bin/env python3
"""Checks that #include lines in src/ only point down the layers that
docs/architecture.md describes, and never into a sibling's widgets."""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')

# (folder, file name pattern or None for the whole folder) -> (layer, unit)
# The unit names a group: a file may include its own unit at its own layer.
RULES = [
    ('profile', None, 1, 'profile'),
    ('settings', None, 1, 'settings'),
    ('record', r'^(record(er|options|result)|dumppacer)\.', 2, 'record'),
    ('record', None, 4, 'recordgui'),
    ('models', None, 2, 'models'),
    ('export', None, 2, 'export'),
    ('sourcelocation', r'^sourcelocation\.', 2, 'sourcelocation'),
    ('sourcelocation', None, 4, 'sourcelocationgui'),
    ('flamegraph', r'^flamegraph(layout|painter|svgwriter|view)\.', 2, 'flamegraph'),
    ('flamegraph', None, 4, 'flamegraphtab'),
    ('compare', r'^(comparison|heaptreediff|sitediff|labelkey)\.', 2, 'compare'),
    ('compare', None, 4, 'comparewidgets'),
    ('callgraph', r'^dotgraphgenerator\.', 2, 'callgraphgenerator'),
    ('callgraph/graphviewer', None, 4, 'callgraphtab'),
    ('callgraph', None, 4, 'callgraphtab'),
    ('document', None, 3, 'document'),
    ('chart', None, 4, 'chart'),
    ('allocators', None, 4, 'allocators'),
    ('summary', None, 4, 'summary'),
    ('xtree', None, 4, 'xtree'),
    ('resources', None, 5, 'resources'),
    ('shell', None, 5, 'shell'),
    ('report', None, 5, 'report'),
]


def classify(path):
    rel = os.path.relpath(path, ROOT)
    folder, name = os.path.split(rel)
    for rule_folder, pattern, layer, unit in RULES:
        if folder == rule_folder and (pattern is None or re.match(pattern, name)):
            return layer, unit
    return None


def main():
    units = {}
    for directory, _, files in os.walk(ROOT):
        for name in files:
            if name.endswith(('.h', '.cpp')):
                units.setdefault(name, classify(os.path.join(directory, name)))
    failures = []
    include = re.compile(r'^#include "([^"]+)"')
    for directory, _, files in os.walk(ROOT):
        for name in files:
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(directory, name)
            own = classify(path)
            with open(path, encoding='utf-8') as source:
                for number, line in enumerate(source, 1):
                    match = include.match(line)
                    target = units.get(match.group(1)) if match else None
                    if not own or not target:
                        continue
                    # Down a layer, or within one's own unit; the engines of layer 2 may read through models/.
                    if target[0] < own[0] or target[1] == own[1] or (target[0] == own[0] == 2 and target[1] == 'models'):
                        continue
                    failures.append(f'{os.path.relpath(path, ROOT)}:{number}: {own[1]} (layer {own[0]}) includes {match.group(1)} of {target[1]} (layer {target[0]})')
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
