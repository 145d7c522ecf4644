#!/usr/bin/env python3
"""Puts the page together: web/page.html with its style, its script (page.js, then reading.js for
Read a photo), the worker's script (the worker glue, worker.js and reading_worker.js, followed by
the engine that emcc wrote) as text the page starts its workers from, and the engine's WebAssembly
in base64, which the page compiles once and hands to every worker.

make_page.py WEB_DIR ENGINE_JS ENGINE_WASM OUTPUT_HTML
"""
import base64
import os
import sys


def main():
    web, engine_js, engine_wasm, output = sys.argv[1:5]
    read = lambda path: open(path, encoding="utf-8").read()
    page = read(os.path.join(web, "page.html"))
    worker = "\n".join(read(os.path.join(web, name)) for name in ("worker.js", "reading_worker.js")) + "\n" + read(engine_js)
    script = "\n".join(read(os.path.join(web, name)) for name in ("page.js", "reading.js"))
    # Text inside a <script> element ends at the first "</script": none may stand in what goes there.
    for name, text in (("worker", worker), ("the page's script", script)):
        if "</script" in text.lower():
            sys.exit("make_page.py: %s holds </script" % name)
    page = page.replace("/*PAGE_STYLE*/", read(os.path.join(web, "page.css")))
    page = page.replace("/*PAGE_SCRIPT*/", script)
    page = page.replace("/*WORKER_SCRIPT*/", worker)
    with open(engine_wasm, "rb") as wasm:
        page = page.replace("/*ENGINE_WASM*/", base64.b64encode(wasm.read()).decode("ascii"))
    with open(output + ".new", "w", encoding="utf-8") as out:
        out.write(page)
    os.replace(output + ".new", output)


if __name__ == "__main__":
    main()
