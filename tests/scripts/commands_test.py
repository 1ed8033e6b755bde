#!/usr/bin/env python3
"""The run and test commands of the checkout.

Usage: commands_test.py SOURCE_DIR

scripts/run runs from a scratch copy of scripts/ whose setup and build do
nothing but leave a mark, beside a build folder whose service and client
are small stand-ins: it must never start the client while another process
holds the service's port, and it must say on which display it shows the
client. scripts/test-summary counts a run's results from files written as
ctest and GoogleTest write them.
"""
import os
import socket
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

SOURCE = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None


def write_script(path, text):
    with open(path, "w", encoding="utf-8") as out:
        out.write("#!/bin/sh\n" + textwrap.dedent(text))
    os.chmod(path, 0o755)


class RunCommand(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="sorvane-run-test-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        scripts = os.path.join(self.root, "scripts")
        os.makedirs(scripts)
        for name in ("run", "with-desktop-session"):
            shutil.copy(os.path.join(SOURCE, "scripts", name), scripts)
        self.marks = os.path.join(self.root, "marks")
        os.makedirs(self.marks)
        write_script(os.path.join(scripts, "setup"), "")
        write_script(os.path.join(scripts, "build"), f"touch {self.marks}/built\n")
        self.build = os.path.join(self.root, "build")
        self.bundle = os.path.join(self.build, "bundle")
        os.makedirs(self.bundle)
        write_script(
            os.path.join(self.bundle, "sorvane_desktop"),
            f'echo "$DISPLAY" > {self.marks}/client\n',
        )

    def serve_port(self, port):
        with open(os.path.join(self.build, "CMakeCache.txt"), "w", encoding="utf-8") as out:
            out.write(f"SORVANE_SITE_BASE_URL:STRING=http://127.0.0.1:{port}\n")

    def service(self, text):
        write_script(os.path.join(self.bundle, "sorvane-devserver"), text)

    def run_command(self, without_display=False):
        environment = dict(os.environ, SORVANE_BUILD_DIR=self.build)
        if without_display:
            for name in ("DISPLAY", "WAYLAND_DISPLAY", "SORVANE_IN_SESSION", "XDG_DATA_HOME",
                         "GNOME_KEYRING_CONTROL"):
                environment.pop(name, None)
        else:
            environment.pop("WAYLAND_DISPLAY", None)
            environment["DISPLAY"] = environment.get("DISPLAY") or ":0"
        return subprocess.run(
            [os.path.join(self.root, "scripts", "run")],
            env=environment, capture_output=True, text=True, timeout=120, check=False)

    def marked(self, name):
        path = os.path.join(self.marks, name)
        if not os.path.exists(path):
            return None
        with open(path, encoding="utf-8") as mark:
            return mark.read().strip()

    def test_a_taken_port_stops_it_before_the_build_and_names_the_holder(self):
        # Another process of this user's, listening on the service's port.
        holder = socket.socket()
        self.addCleanup(holder.close)
        holder.bind(("127.0.0.1", 0))
        holder.listen()
        port = holder.getsockname()[1]
        self.serve_port(port)
        self.service('echo "listening on http://127.0.0.1:$2"; exec sleep 60\n')

        result = self.run_command()

        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(f"127.0.0.1:{port} is taken", result.stderr)
        self.assertIn(f"(pid {os.getpid()})", result.stderr)
        self.assertIsNone(self.marked("built"))
        self.assertIsNone(self.marked("client"))

    def test_a_service_that_does_not_listen_leaves_the_client_unstarted(self):
        # The port was free at the check and taken by the time the service
        # tried it: the service says so and ends.
        self.serve_port(1)
        self.service('echo "sorvane-devserver: cannot listen on 127.0.0.1:$2" >&2; exit 1\n')

        result = self.run_command()

        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("cannot listen on 127.0.0.1:1", result.stderr)
        self.assertIn("ended before it listened", result.stderr)
        self.assertIsNone(self.marked("client"))

    def test_without_a_display_it_names_the_virtual_one_it_shows_the_client_on(self):
        free = socket.socket()
        free.bind(("127.0.0.1", 0))
        port = free.getsockname()[1]
        free.close()
        self.serve_port(port)
        self.service(
            f'echo "$2" > {self.marks}/service_port\n'
            'echo "listening on http://127.0.0.1:$2"\n'
            "exec sleep 60\n")

        result = self.run_command(without_display=True)

        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.marked("service_port"), str(port))
        display = self.marked("client")
        self.assertTrue(display and display.startswith(":"), result.stderr)
        self.assertIn(f"the virtual display {display}\n", result.stderr)


class TestSummary(unittest.TestCase):
    def test_counts_cases_and_a_program_that_fails_beyond_its_cases(self):
        build = tempfile.mkdtemp(prefix="sorvane-summary-test-")
        self.addCleanup(shutil.rmtree, build, ignore_errors=True)
        results = os.path.join(build, "tests", "results")
        os.makedirs(results)
        junit = os.path.join(build, "results.xml")
        with open(junit, "w", encoding="utf-8") as out:
            out.write("""<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="x" tests="6" failures="3" disabled="0" skipped="2" time="1">
  <testcase name="passing" classname="passing" status="run"/>
  <testcase name="leaking" classname="leaking" status="fail"><failure message=""/></testcase>
  <testcase name="crashed" classname="crashed" status="fail"><failure message=""/></testcase>
  <testcase name="failing" classname="failing" status="fail"><failure message=""/></testcase>
  <testcase name="compositor" classname="compositor" status="notrun">
    <skipped message="SKIP_RETURN_CODE=77"/></testcase>
  <testcase name="missing" classname="missing" status="notrun">
    <skipped message="Unable to find executable"/></testcase>
</testsuite>
""")
        cases = {
            # Two cases, one skipped by itself.
            "passing": '<testcase name="a" status="run" result="completed"/>'
                       '<testcase name="b" status="run" result="skipped"><skipped/></testcase>',
            # Every case passed, then the program failed at exit (a leak report).
            "leaking": '<testcase name="a" status="run" result="completed"/>',
            "failing": '<testcase name="a" status="run" result="completed">'
                       '<failure message="x"/></testcase>'
                       '<testcase name="b" status="run" result="completed"/>',
        }
        # "crashed" wrote no results at all.
        for name, body in cases.items():
            with open(os.path.join(results, name + ".xml"), "w", encoding="utf-8") as out:
                out.write(f"<testsuites><testsuite>{body}</testsuite></testsuites>")

        summary = subprocess.run(
            [os.path.join(SOURCE, "scripts", "test-summary"), build, junit],
            capture_output=True, text=True, check=True).stdout

        # passing: 1 + 1 skipped; leaking: 1 + 1 failed; crashed: 1 failed;
        # failing: 1 + 1 failed; compositor: skipped; missing: failed.
        self.assertEqual(summary, "3 passed, 4 failed, 2 skipped\n")


if __name__ == "__main__":
    unittest.main()
