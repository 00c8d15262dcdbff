#!/usr/bin/env python3
"""End-to-end tests of larkspan-commands, the headless command driver.

Each test starts the real executable as its own process, with a private HOME, XDG_CONFIG_HOME and
working folder, and drives it one JSON line at a time the way the window calls commands.

Usage: driver_test.py PATH_TO_LARKSPAN_COMMANDS [unittest arguments, e.g. DriverTest.test_stores]
"""
import json
import os
import queue
import resource
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

DRIVER = ""
DEADLINE_S = 10.0  # longest wait for any one line; a healthy driver answers in milliseconds
CONFIG_SUBDIR = "app.larkspan.desktop"
ROW_MEMBERS = ["id", "parent_id", "key", "array_index", "value_type", "child_count", "depth",
               "byte_start", "byte_end", "line", "column", "preview"]
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")


class LineTimeout(AssertionError):
    """No output line arrived in time."""


class Driver:
    """One running driver process; collects its output lines on a reader thread."""

    def __init__(self, home, config_home, watch=False, file_size_limit=None):
        env = dict(os.environ)
        env["HOME"] = home
        if config_home is None:
            env.pop("XDG_CONFIG_HOME", None)
        else:
            env["XDG_CONFIG_HOME"] = config_home
        args = [DRIVER] + (["--watch"] if watch else [])
        def limit():
            if file_size_limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))

        # Python starts the child with SIGXFSZ at its default action, as a shell does.
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env, cwd=home, preexec_fn=limit)
        self.lines = queue.Queue()
        self.events = []
        self.stderr = b""
        self._out = threading.Thread(target=self._read_stdout, daemon=True)
        self._err = threading.Thread(target=self._read_stderr, daemon=True)
        self._out.start()
        self._err.start()

    def _read_stdout(self):
        for raw in self.proc.stdout:
            self.lines.put(raw)
        self.lines.put(None)  # end of output

    def _read_stderr(self):
        self.stderr = self.proc.stderr.read()

    def send_raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def next_message(self, timeout=DEADLINE_S):
        """The next output line, parsed; each line must be exactly one JSON object."""
        try:
            raw = self.lines.get(timeout=timeout)
        except queue.Empty:
            raise LineTimeout(f"driver gave no line within {timeout:.1f} s") from None
        if raw is None:
            self.lines.put(None)
            raise AssertionError(f"driver output ended; stderr: {self.stderr!r}")
        assert raw.endswith(b"\n"), raw
        message = json.loads(raw)
        assert isinstance(message, dict) and len(message) in (1, 2), raw
        keys = sorted(message)
        assert keys in (["ok"], ["err"], ["event", "payload"]), raw
        if "err" in message:
            assert isinstance(message["err"], str), raw
        return message

    def answer(self):
        """The next reply line; event lines before it are kept in `events`."""
        deadline = time.monotonic() + DEADLINE_S
        while True:
            message = self.next_message(max(0.0, deadline - time.monotonic()))
            if "event" not in message:
                return message
            self.events.append(message)

    def wait_events(self, count, timeout=DEADLINE_S):
        """Waits until `count` events were seen; a reply line meanwhile is a fault."""
        deadline = time.monotonic() + timeout
        while len(self.events) < count:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"saw {len(self.events)} of {count} events: {self.events}")
            try:
                message = self.next_message(left)
            except LineTimeout:
                continue  # the loop reports the shortfall
            assert "event" in message, f"unexpected reply {message}"
            self.events.append(message)

    def drain(self, seconds):
        """Collects the events that arrive within a short grace period."""
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            try:
                raw = self.lines.get(timeout=left)
            except queue.Empty:
                return
            if raw is None:
                self.lines.put(None)
                return
            message = json.loads(raw)
            assert "event" in message, f"unexpected reply {message}"
            self.events.append(message)

    def call(self, cmd, args=None):
        request = {"cmd": cmd} if args is None else {"cmd": cmd, "args": args}
        self.send_raw(json.dumps(request).encode() + b"\n")
        return self.answer()

    def ok(self, cmd, args=None):
        reply = self.call(cmd, args)
        assert "ok" in reply, f"{cmd} {args} failed: {reply}"
        return reply["ok"]

    def err(self, cmd, args=None):
        reply = self.call(cmd, args)
        assert "err" in reply, f"{cmd} {args} did not fail: {reply}"
        return reply["err"]

    def finish(self):
        """Closes stdin and returns the exit code once the driver has ended."""
        if not self.proc.stdin.closed:
            self.proc.stdin.close()
        try:
            rc = self.proc.wait(timeout=DEADLINE_S)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("driver did not exit after end of input") from None
        self._out.join(DEADLINE_S)
        self._err.join(DEADLINE_S)
        self.proc.stdout.close()
        self.proc.stderr.close()
        return rc


class DriverTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="larkspan-driver-")
        self.config = os.path.join(self.home, "config")
        self.data = os.path.join(self.home, "data")
        os.mkdir(self.data)
        self.drivers = []

    def tearDown(self):
        for driver in self.drivers:
            self.check_exit(driver)
        shutil.rmtree(self.home, ignore_errors=True)

    def start(self, watch=False, config_home="default", file_size_limit=None):
        driver = Driver(self.home, self.config if config_home == "default" else config_home,
                        watch, file_size_limit)
        self.drivers.append(driver)
        return driver

    def check_exit(self, driver):
        rc = driver.finish()
        stderr = driver.stderr.decode(errors="replace")
        for mark in SANITIZER_MARKS:
            self.assertNotIn(mark, stderr)
        self.assertEqual(rc, 0, stderr)
        # Every line is a whole reply or event: nothing may follow the last one.
        self.assertIsNone(driver.lines.get(timeout=1))

    def write(self, name, text):
        path = os.path.join(self.data, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def write_at(self, path, text):
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def config_file(self, name):
        return os.path.join(self.config, CONFIG_SUBDIR, name)

    def read_config(self, name):
        with open(self.config_file(name), encoding="utf-8") as f:
            return f.read()

    def test_json_document_flow(self):
        text = ('{\n  "name": "Ada",\n  "tags": ["x", "y"],\n'
                '  "nested": {"deep": {"k": 1.50}},\n  "flag": true\n}')
        path = self.write("doc.json", text)
        d = self.start()

        info = d.ok("open_document", {"path": path})
        self.assertEqual(list(info), ["id", "metadata", "parse_error"])
        doc = info["id"]
        meta = info["metadata"]
        self.assertEqual(meta["path"], os.path.realpath(path))
        self.assertEqual((meta["format"], meta["encoding"]), ("json", "UTF-8"))
        self.assertEqual((meta["size_bytes"], meta["line_count"], meta["node_count"]),
                         (len(text), 6, 9))
        self.assertIsNone(info["parse_error"])

        window = d.ok("get_tree_window", {"id": doc, "offset": 0, "limit": 100})
        self.assertEqual(list(window), ["nodes", "total"])
        self.assertEqual(window["total"], 5)  # the root is open: itself and its four members
        self.assertEqual([r["id"] for r in window["nodes"]], [0, 1, 2, 5, 8])
        tags = window["nodes"][2]
        self.assertEqual(list(tags), ROW_MEMBERS)
        self.assertEqual(tags, {
            "id": 2, "parent_id": 0, "key": "tags", "array_index": None, "value_type": "array",
            "child_count": 2, "depth": 1, "byte_start": text.index("["),
            "byte_end": text.index("]") + 1, "line": 3, "column": 11, "preview": "[ 2 items ]"})

        self.assertIsNone(d.ok("set_node_expanded", {"id": doc, "nodeId": 2, "expanded": True}))
        window = d.ok("get_tree_window", {"id": doc, "offset": 0, "limit": 100})
        self.assertEqual(window["total"], 7)
        self.assertEqual([r["id"] for r in window["nodes"]], [0, 1, 2, 3, 4, 5, 8])
        x = window["nodes"][3]
        self.assertEqual((x["parent_id"], x["key"], x["array_index"], x["preview"]),
                         (2, None, 0, '"x"'))
        page = d.ok("get_tree_window", {"id": doc, "offset": 2, "limit": 2})
        self.assertEqual(([r["id"] for r in page["nodes"]], page["total"]), ([2, 3], 7))

        value = d.ok("get_node_value", {"id": doc, "nodeId": 5})
        self.assertIsInstance(value, str)
        self.assertIn("1.50", value)  # numbers keep their source text
        self.assertEqual(json.loads(value), {"deep": {"k": 1.5}})
        self.assertEqual(d.ok("get_node_path", {"id": doc, "nodeId": 7}),
                         {"path": "$.nested.deep.k", "pointer": "/nested/deep/k"})

        options = {"query": "DEEP", "in_keys": True, "in_values": False, "case_sensitive": False,
                   "exact": False, "regex": False, "limit": 10}
        found = d.ok("run_search", {"id": doc, "options": options})
        self.assertEqual(list(found), ["results", "truncated", "duration_ms"])
        self.assertFalse(found["truncated"])
        self.assertEqual([(h["node_id"], h["path"], h["pointer"], h["line"], h["match_kind"])
                          for h in found["results"]],
                         [(6, "$.nested.deep", "/nested/deep", 4, "key")])
        options.update(query="DEEP", case_sensitive=True)
        self.assertEqual(d.ok("run_search", {"id": doc, "options": options})["results"], [])

        query = d.ok("run_query", {"id": doc, "expr": "$.tags[*]", "limit": 10})
        self.assertEqual(list(query), ["nodes", "count", "execution_ms", "truncated"])
        self.assertEqual(([r["id"] for r in query["nodes"]], query["count"], query["truncated"]),
                         ([3, 4], 2, False))
        self.assertEqual(list(query["nodes"][0]), ROW_MEMBERS)
        cut = d.ok("run_query", {"id": doc, "expr": "$.tags[*]", "limit": 1})
        self.assertEqual((len(cut["nodes"]), cut["count"], cut["truncated"]), (1, 2, True))
        self.assertTrue(d.err("run_query", {"id": doc, "expr": "$[", "limit": 1})
                        .startswith("invalid JSONPath"))

        compact = d.ok("format_document", {"id": doc, "pretty": False})
        self.assertEqual(compact,
                         '{"name":"Ada","tags":["x","y"],"nested":{"deep":{"k":1.50}},"flag":true}')
        pretty = d.ok("format_document", {"id": doc, "pretty": True})
        self.assertEqual(json.loads(pretty), json.loads(text))
        self.assertIn('\n  "tags": [\n    "x",', pretty)

        self.assertIsNone(d.ok("close_document", {"id": doc}))
        self.assertEqual(d.err("get_tree_window", {"id": doc, "offset": 0, "limit": 1}),
                         "unknown document id")
        self.assertIsNone(d.ok("close_document", {"id": doc}))  # already closed: fine
        # Ids are never reused.
        self.assertGreater(d.ok("open_document", {"path": path})["id"], doc)

    def test_json_lines_flow(self):
        text = '{"user":"ann","n":1}\n\n{"user":"bob","tags":[1]}\nnot json\n{"n":2.50}'
        d = self.start()
        info = d.ok("open_text", {"name": "events.JSONL", "text": text})
        doc = info["id"]
        self.assertEqual((info["metadata"]["format"], info["metadata"]["node_count"]),
                         ("jsonl", 0))
        self.assertEqual(d.ok("open_text", {"name": "x.ndjson", "text": "{}"})["metadata"]
                         ["format"], "ndjson")
        self.assertEqual(d.err("get_tree_window", {"id": doc, "offset": 0, "limit": 10}),
                         "document has no parsed tree (open it in Raw view)")

        self.assertEqual(d.ok("jsonl_fields", {"id": doc}),
                         [{"name": "user", "count": 2}, {"name": "n", "count": 2},
                          {"name": "tags", "count": 1}])
        window = d.ok("jsonl_window",
                      {"id": doc, "columns": ["user", "n", "tags"], "offset": 0, "limit": 10})
        self.assertEqual(list(window), ["rows", "total", "invalid"])
        self.assertEqual((window["total"], window["invalid"]), (4, 1))
        self.assertEqual(window["rows"], [
            {"index": 0, "line": 1, "valid": True, "cells": ["ann", "1", None]},
            {"index": 1, "line": 3, "valid": True, "cells": ["bob", None, "[ 1 items ]"]},
            {"index": 2, "line": 4, "valid": False, "cells": [None, None, None]},
            {"index": 3, "line": 5, "valid": True, "cells": [None, "2.50", None]}])
        page = d.ok("jsonl_window", {"id": doc, "columns": ["n"], "offset": 3, "limit": 5})
        self.assertEqual(([r["index"] for r in page["rows"]], page["total"]), ([3], 4))

    def test_edit_export_save_and_size_limit(self):
        d = self.start()
        doc = d.ok("open_text", {"name": "paste.json", "text": "[1]"})["id"]
        info = d.ok("update_text", {"id": doc, "text": '[\n {"a": 1},\n {"a": 22}\n]'})
        self.assertEqual((info["id"], info["metadata"]["node_count"],
                          info["metadata"]["line_count"]), (doc, 5, 4))
        raw = d.ok("get_raw_lines", {"id": doc, "startLine": 1, "count": 2})
        self.assertEqual(raw, {"lines": [' {"a": 1},', ' {"a": 22}'], "start_line": 1,
                               "total_lines": 4})
        self.assertEqual(d.ok("export_query", {"id": doc, "expr": "$[*].a", "format": "jsonl"}),
                         "1\n22")
        self.assertEqual(d.ok("export_query", {"id": doc, "expr": "$[*].a", "format": "json"}),
                         "[\n1,\n22\n]")

        # The text saved to disk opens again as the same document.
        target = os.path.join(self.data, "saved.json")
        contents = d.ok("format_document", {"id": doc, "pretty": False})
        self.assertIsNone(d.ok("save_text", {"path": target, "contents": contents}))
        with open(target, encoding="utf-8") as f:
            self.assertEqual(f.read(), '[{"a":1},{"a":22}]')
        saved = d.ok("open_document", {"path": target})["id"]

        # The size limit is shared by every later call; a value built before stays cached.
        self.assertIsNone(d.ok("set_query_limit", {"bytes": 1}))
        self.assertEqual(d.err("run_query", {"id": saved, "expr": "$[0]", "limit": 5}),
                         "document is 0 MB; in-memory query/diff is limited to 0 MB "
                         "(raise it in Settings)")
        self.assertEqual(d.ok("run_query", {"id": doc, "expr": "$[0]", "limit": 5})["count"], 1)
        self.assertIsNone(d.ok("set_query_limit", {"bytes": 0}))
        self.assertEqual(d.ok("run_query", {"id": saved, "expr": "$[1].a", "limit": 5})
                         ["nodes"][0]["preview"], "22")

    def test_a_save_past_the_file_size_limit_is_an_error(self):
        d = self.start(file_size_limit=100_000)
        old = self.write("kept.json", "[1]")
        big = "[" + "1," * 100_000 + "1]"
        for target in (old, os.path.join(self.data, "new.json")):
            self.assertIn("File too large (os error 27)",
                          d.err("save_text", {"path": target, "contents": big}))
        with open(old, encoding="utf-8") as f:
            self.assertEqual(f.read(), "[1]")
        self.assertFalse(os.path.exists(os.path.join(self.data, "new.json")))
        self.assertIsNone(d.ok("save_text", {"path": old, "contents": "[2]"}))

    def test_diff_of_two_texts(self):
        d = self.start()
        left = d.ok("open_text", {"name": "left.json",
                                  "text": '{\n"a": 1,\n"b": [1, 2],\n"keep": true\n}'})["id"]
        right = d.ok("open_text", {"name": "right.json",
                                   "text": '{\n"a": 2,\n"b": [1, 2, 3],\n"keep": true,\n'
                                           '"new": null\n}'})["id"]
        diff = d.ok("run_diff", {"leftId": left, "rightId": right, "mode": {"mode": "by_index"}})
        self.assertEqual(list(diff), ["entries", "summary", "truncated"])
        self.assertEqual(diff["summary"], {"added": 2, "removed": 0, "changed": 1})
        self.assertFalse(diff["truncated"])
        self.assertEqual(
            [(e["kind"], e["path"], e["left"], e["right"], e["left_line"], e["right_line"])
             for e in diff["entries"]],
            [("changed", "/a", "1", "2", 2, 2), ("added", "/b/2", None, "3", None, 3),
             ("added", "/new", None, "null", None, 5)])

        rows_l = d.ok("open_text", {"name": "l.json",
                                    "text": '[{"id":1,"v":"a"},{"id":2,"v":"b"}]'})["id"]
        rows_r = d.ok("open_text", {"name": "r.json",
                                    "text": '[{"id":2,"v":"b"},{"id":1,"v":"c"}]'})["id"]
        by_key = d.ok("run_diff", {"leftId": rows_l, "rightId": rows_r,
                                   "mode": {"mode": "by_key", "key": "id"}})
        self.assertEqual([(e["kind"], e["left_pointer"], e["right_pointer"])
                          for e in by_key["entries"]], [("changed", "/0/v", "/1/v")])
        by_index = d.ok("run_diff", {"leftId": rows_l, "rightId": rows_r,
                                     "mode": ["by_index"]})
        self.assertEqual(by_index["summary"]["changed"], 4)

        self.assertEqual(d.err("run_diff", {"leftId": left, "rightId": 999,
                                            "mode": {"mode": "by_index"}}),
                         "unknown right document")
        self.assertEqual(d.err("run_diff", {"leftId": 999, "rightId": right,
                                            "mode": {"mode": "by_index"}}),
                         "unknown left document")
        self.assertIn("internally tagged enum ArrayMode",
                      d.err("run_diff", {"leftId": left, "rightId": right, "mode": "index"}))

    def test_stores_persist_in_the_config_folder(self):
        d = self.start()
        self.assertIsNone(d.ok("settings_load", {}))
        self.assertIsNone(d.ok("session_load", {}))
        self.assertEqual(d.ok("recent_list"), [])

        settings = {"theme": "dark", "fontSize": 13, "panes": ["tree", "raw"]}
        session = {"tabs": [{"path": "/x/a.json"}], "active": "/x/a.json"}
        self.assertIsNone(d.ok("settings_save", {"value": settings}))
        self.assertIsNone(d.ok("session_save", {"value": session}))
        self.assertEqual(d.ok("settings_load", {}), settings)
        self.assertEqual(d.ok("session_load", {}), session)
        # Written whole, indented by two spaces, no line break at the end.
        self.assertEqual(self.read_config("settings.json"), json.dumps(settings, indent=2))
        self.assertEqual(self.read_config("session.json"), json.dumps(session, indent=2))

        a, b = os.path.join(self.data, "a.json"), os.path.join(self.data, "b.json")
        self.assertEqual([e["path"] for e in d.ok("recent_add", {"path": a})], [a])
        # Entries stamped in the same millisecond keep their file order, so b is added only once
        # the clock has passed the millisecond in which a was stamped.
        stamped = time.time_ns() // 1_000_000
        while time.time_ns() // 1_000_000 <= stamped:
            pass
        listed = d.ok("recent_add", {"path": b})
        self.assertEqual([(e["path"], e["name"], e["pinned"]) for e in listed],
                         [(b, "b.json", False), (a, "a.json", False)])  # newest first
        self.assertTrue(all(isinstance(e["opened_at"], int) for e in listed))
        pinned = d.ok("recent_toggle_pin", {"path": a})
        self.assertEqual([(e["path"], e["pinned"]) for e in pinned], [(a, True), (b, False)])
        self.assertEqual(d.ok("recent_list"), pinned)
        self.assertEqual(json.loads(self.read_config("recent.json")), pinned)

        # A second run with the same home sees everything the first one stored.
        again = self.start()
        self.assertEqual(again.ok("settings_load", {}), settings)
        self.assertEqual(again.ok("session_load", {}), session)
        self.assertEqual(again.ok("recent_list"), pinned)
        self.assertEqual([e["path"] for e in again.ok("recent_remove", {"path": a})], [b])
        self.assertEqual(json.loads(self.read_config("recent.json"))[0]["path"], b)
        self.assertEqual(again.ok("recent_clear"), [])
        self.assertEqual(json.loads(self.read_config("recent.json")), [])
        self.assertEqual(d.ok("recent_list"), [])  # the first run reads the same file
        self.assertIsNone(again.ok("settings_save", {"value": None}))
        self.assertIsNone(again.ok("settings_load", {}))

    def test_config_folder_falls_back_to_home(self):
        d = self.start(config_home=None)
        self.assertIsNone(d.ok("settings_save", {"value": {"k": 1}}))
        stored = os.path.join(self.home, ".config", CONFIG_SUBDIR, "settings.json")
        with open(stored, encoding="utf-8") as f:
            self.assertEqual(json.load(f), {"k": 1})

    def test_watch_reports_a_changed_file_once(self):
        path = self.write("watched.json", '{"v": 1}')
        other = self.write("other.json", "[]")
        d = self.start(watch=True)
        doc = d.ok("open_document", {"path": path})["id"]
        d.ok("open_text", {"name": path, "text": "{}"})  # pasted text: never watched

        # One write() of the new contents (no truncation first), so the kernel sees one change.
        fd = os.open(path, os.O_WRONLY)
        os.write(fd, b'{"v": 2, "w": [1, 2]}')
        os.close(fd)
        d.wait_events(1)
        d.drain(0.3)
        self.assertEqual(d.events, [{"event": "document-changed", "payload": doc}])

        info = d.ok("reload_document", {"id": doc})
        self.assertEqual((info["id"], info["metadata"]["node_count"]), (doc, 5))
        self.assertEqual(d.ok("get_node_value", {"id": doc, "nodeId": 0}), '{"v": 2, "w": [1, 2]}')

        # A file that no document shows, and a document once closed, raise no event.
        with open(other, "w", encoding="utf-8") as f:
            f.write("[1]")
        self.assertIsNone(d.ok("close_document", {"id": doc}))
        with open(path, "a", encoding="utf-8") as f:
            f.write(" ")
        d.drain(0.5)
        self.assertEqual(len(d.events), 1, d.events)

        # Opened again through a roundabout path, the file is known by its canonical name.
        roundabout = os.path.join(self.data, ".", "..", "data", "watched.json")
        again = d.ok("open_document", {"path": roundabout})["id"]
        os.remove(path)
        d.wait_events(2)
        self.assertEqual(d.events[1], {"event": "document-changed", "payload": again})

    def test_watch_follows_a_folder_that_is_replaced(self):
        def rewrite(path, text):
            fd = os.open(path, os.O_WRONLY | os.O_TRUNC)
            os.write(fd, text.encode())
            os.close(fd)

        def remove_folder(root, folder):
            shutil.rmtree(folder)

        def recreate_with_file(root, folder):
            os.makedirs(folder)
            self.write_at(os.path.join(folder, "f.json"), '{"v": 2}')

        def recreate_empty_then_write(root, folder):
            os.makedirs(folder)
            time.sleep(0.2)  # the folder is seen empty first
            self.write_at(os.path.join(folder, "f.json"), '{"v": 2}')

        def remove_two_up(root, folder):
            shutil.rmtree(os.path.join(root, "a"))

        def rename_other_in(root, folder):
            other = os.path.join(root, "other")
            os.makedirs(other)
            self.write_at(os.path.join(other, "f.json"), '{"v": 2}')
            os.rename(other, folder)

        def move_away(root, folder):
            os.rename(folder, os.path.join(root, "old"))

        cases = [  # (name, folder below data, take it away, bring it back)
            ("removed, created again with the file", "d", remove_folder, recreate_with_file),
            ("created again empty, the file written later", "d", remove_folder,
             recreate_empty_then_write),
            ("a parent two levels up removed", os.path.join("a", "b", "d"), remove_two_up,
             recreate_with_file),
            ("replaced by renaming another folder", "d", remove_folder, rename_other_in),
            ("moved away, another put in its place", "d", move_away, rename_other_in),
        ]
        for name, below, take_away, bring_back in cases:
            with self.subTest(name):
                root = tempfile.mkdtemp(dir=self.data)
                folder = os.path.join(root, below)
                os.makedirs(folder)
                path = self.write_at(os.path.join(folder, "f.json"), '{"v": 1}')
                d = self.start(watch=True)
                doc = d.ok("open_document", {"path": path})["id"]
                pasted = d.ok("open_text", {"name": path, "text": "{}"})["id"]

                take_away(root, folder)
                d.wait_events(1)  # the file is gone: the tab is marked
                bring_back(root, folder)
                d.drain(0.5)
                self.assertTrue(d.events, "no event once the folder came back")
                # Once back, the folder is watched again: a change to the file is reported.
                d.events.clear()
                rewrite(path, '{"v": 3}')
                d.wait_events(1)
                d.drain(0.3)
                self.assertEqual({e["payload"] for e in d.events}, {doc})
                self.assertNotIn(pasted, {e["payload"] for e in d.events})
                info = d.ok("reload_document", {"id": doc})
                self.assertEqual(info["metadata"]["size_bytes"], 8)

    def test_bad_lines_each_get_an_answer(self):
        d = self.start()
        missing_id = ("invalid args `id` for command `get_tree_window`: "
                      "command get_tree_window missing required key id")
        cases = [  # (line, predicate on the reply)
            (b"not json", lambda r: r["err"].startswith("invalid request: ")),
            (b'{"args":{}}', lambda r: r["err"] == "invalid request: missing string member cmd"),
            (b'{"cmd":5}', lambda r: r["err"] == "invalid request: missing string member cmd"),
            (b'["recent_list"]', lambda r: r["err"].startswith("invalid request: ")),
            (b'{"cmd":"nope"}', lambda r: r == {"err": "Command nope not found"}),
            (b'{"cmd":"Get_tree_window","args":{}}',
             lambda r: r == {"err": "Command Get_tree_window not found"}),
            (b'{"cmd":"get_tree_window ","args":{}}',
             lambda r: r == {"err": "Command get_tree_window  not found"}),
            (b'{"cmd":"get_tree_window","args":{}}', lambda r: r == {"err": missing_id}),
            (b'{"cmd":"get_tree_window","args":[1,2]}', lambda r: r == {"err": missing_id}),
            (b'{"cmd":"get_tree_window","args":null}', lambda r: r == {"err": missing_id}),
            (b'{"cmd":"get_tree_window","args":{"id":-1,"offset":0,"limit":1}}',
             lambda r: r["err"].startswith("invalid args `id` for command `get_tree_window`: ")),
            (b'{"cmd":"get_tree_window","args":{"id":0,"offset":0,"limit":1}}',
             lambda r: r == {"err": "unknown document id"}),
            (b"\xff\xfe{\"cmd\":\"recent_list\"}", lambda r: "err" in r),
            (b'{"cmd":"recent_list"} trailing', lambda r: "err" in r),
            (b'{"cmd":"rec\x00ent_list"}', lambda r: "err" in r),
            (b"[" * 200 + b"]" * 200, lambda r: "err" in r),
            (b'{"cmd":"recent_list"}\r', lambda r: r == {"ok": []}),
            (b'{"cmd":"open_text","args":{"name":"big.json","text":"['
             + b"1," * 300000 + b'1]"}}',
             lambda r: r["ok"]["metadata"]["node_count"] == 300002),
            (b'{"cmd":"recent_list","args":{"state":1}}', lambda r: r == {"ok": []}),
        ]
        # Sent all at once, as a busy page would; blank lines are skipped without an answer.
        d.send_raw(b"\n  \n".join(line for line, _ in cases) + b"\n")
        for line, check in cases:
            reply = d.answer()
            self.assertTrue(check(reply), f"{line[:80]!r} -> {str(reply)[:200]}")
        # The last line needs no line break; the driver still answers it before it exits.
        d.send_raw(b'{"cmd":"recent_list"}')
        d.proc.stdin.close()
        self.assertEqual(d.answer(), {"ok": []})

    def test_unknown_option_is_refused(self):
        result = subprocess.run([DRIVER, "--bogus"], stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=DEADLINE_S, check=False)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"usage: larkspan-commands", result.stderr)
        self.assertEqual(result.stdout, b"")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    DRIVER = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
