#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/. The minisign seeds
come from a throw-away key made with the minisign program; run again to regenerate."""
import io
import os
import struct
import subprocess
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def minisign_seeds():
    with tempfile.TemporaryDirectory() as t:
        run = lambda *a: subprocess.run(["minisign", *a], cwd=t, check=True, capture_output=True)
        run("-G", "-W", "-p", "k.pub", "-s", "k.sec")
        data = b"Korvanite-setup.exe bytes\n"
        open(os.path.join(t, "d"), "wb").write(data)
        run("-S", "-s", "k.sec", "-m", "d", "-x", "h.sig", "-t", "timestamp:1700000000 file:setup.exe")
        run("-S", "-l", "-s", "k.sec", "-m", "d", "-x", "l.sig")
        pub = open(os.path.join(t, "k.pub"), "rb").read()
        for name in ("h.sig", "l.sig"):
            sig = open(os.path.join(t, name), "rb").read()
            write("minisign", "good-" + name[0], pub + b"\0" + sig + b"\0" + data)
            write("minisign", "crlf-" + name[0],
                  pub.replace(b"\n", b"\r\n") + b"\0" + sig + b"\0" + data)
            write("minisign", "changed-" + name[0], pub + b"\0" + sig + b"\0" + data + b"!")
        write("minisign", "empty-parts", b"\0\0")


def manifest_seeds():
    sig = "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZQo="
    seeds = {
        "platforms": '{"version":"1.2.0","notes":"Faster enemies","pub_date":"2026-05-01T12:30:00Z",'
                     '"platforms":{"windows-x86_64-nsis":{"url":"https://u.example/k-1.2.0-setup.exe",'
                     '"signature":"%s"},"windows-x86_64":{"url":"https://u.example/k.msi",'
                     '"signature":"%s"}}}' % (sig, sig),
        "top-level": '{"version":"2.0.0-rc.1+build.5","url":"https://u.example/k.zip",'
                     '"signature":"%s","pub_date":"2026-02-29T23:59:60.123+05:30"}' % sig,
        "fallback": '{"version":"1.1.1","platforms":{"windows-x86_64":{"url":"https://u.example/k.exe",'
                    '"signature":"%s"}}}' % sig,
        "no-platform": '{"version":"1.1.1","platforms":{"darwin-aarch64":{"url":"x","signature":"y"}}}',
        "bad-date": '{"version":"1.3.0","pub_date":"yesterday","url":"https://u.example/a","signature":"s"}',
        "nulls": '{"version":"1.3.0","notes":null,"pub_date":null,"platforms":{"windows-x86_64-nsis":null}}',
        "placeholders": '{"version":"1.0.0","notes":"{{current_version}} %7B%7Btarget%7D%7D {{arch}}",'
                        '"url":"https://u.example/{{target}}/{{bundle_type}}","signature":"s"}',
        "not-object": '["version","1.0.0"]',
        "not-object-entry": '{"version":"1.2.0","platforms":{"windows-x86_64-nsis":"x",'
                            '"windows-x86_64":{"url":"https://u.example/k.exe","signature":"%s"}}}' % sig,
        "deep-nesting": '{"version":"9.0.0","deep":' + "[" * 30000 + "]" * 30000 + "}",
        "nesting-at-limit": '{"version":"9.0.0","deep":' + '{"a":' * 31 + "0" + "}" * 31 + "}",
    }
    for name, text in seeds.items():
        write("manifest", name, text)


def semver_seeds():
    seeds = {
        "release-order": "1.0.0\n1.0.1\n2.0.0\n",
        "pre-release": "1.0.0-alpha\n1.0.0-alpha.1\n1.0.0-alpha.beta\n",
        "numeric-ids": "1.0.0-beta.2\n1.0.0-beta.11\n1.0.0-rc.1\n",
        "build": "1.0.0+20130313144700\n1.0.0-beta+exp.sha.5114f85\n1.0.0\n",
        "leading-zero": "01.0.0\n1.0.0-01\n1.0.0-0a\n",
        "huge": "18446744073709551615.0.0\n18446744073709551616.0.0\n0.0.0\n",
        "broken": "1.0\n1.0.0-\n1.0.0+\n",
    }
    for name, text in seeds.items():
        write("semver", name, text)


def zip_bytes(entries, compression=zipfile.ZIP_DEFLATED):
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", compression) as z:
        for name, data in entries:
            z.writestr(name, data)
    return b.getvalue()


def declare_size(data, name, size):
    """The ZIP `data` with the unpacked size both headers give for `name` set to `size`."""
    d = bytearray(data)
    for sig, at_size, at_len, at_name in ((b"PK\3\4", 22, 26, 30), (b"PK\1\2", 24, 28, 46)):
        i = d.find(sig)
        while i >= 0:
            n = struct.unpack_from("<H", d, i + at_len)[0]
            if d[i + at_name:i + at_name + n] == name.encode():
                struct.pack_into("<I", d, i + at_size, size)
            i = d.find(sig, i + 4)
    return bytes(d)


def installer_seeds():
    write("installer", "mz", b"MZ\x90\x00\x03\x00\x00\x00nsis body")
    write("installer", "ole", b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1msi body")
    write("installer", "zip-exe", zip_bytes([("Korvanite-setup.exe", b"MZ" + b"x" * 64)]))
    write("installer", "zip-msi-stored", zip_bytes([("pkg/", b""), ("pkg/Korvanite.msi", b"\xd0\xcf"),
                                                    ("pkg/readme.txt", b"hi")], zipfile.ZIP_STORED))
    write("installer", "zip-escape", zip_bytes([("../evil.exe", b"MZ"), ("ok.exe", b"MZ")]))
    write("installer", "zip-device", zip_bytes([("CON.exe", b"MZ"), ("a\\b\\c.msi", b"x")]))
    write("installer", "zip-no-installer", zip_bytes([("notes.txt", b"nothing to run")]))
    write("installer", "zip-empty", b"PK\x05\x06" + b"\x00" * 18)
    write("installer", "zip-inflates", declare_size(
        zip_bytes([("setup.exe", b"MZ" + b"\0" * 100000)]), "setup.exe", 1000))


def replay_seeds():
    def s(t):
        b = t.encode()
        return struct.pack("<H", len(b)) + b

    def header(fields, frames, pads=True, version=2):
        h = b"KVRP" + struct.pack("<H", version) + s("1.1.0")
        h += struct.pack("<Qd", 4200, 61234.5) + struct.pack("<4Q", 1, 2, 3, 4)
        h += struct.pack("<HHB", 960, 720, 0)
        if version >= 2:
            h += struct.pack("<IB", 0x0B, 1)  # start flags, cheated
        h += bytes([len(fields)]) + b"".join(s(f) for f in fields)
        h += struct.pack("<H", 2) + s("KeyW") + bytes([1]) + s("Space") + bytes([3])
        h += struct.pack("<ffIB", 480.0, 360.0, 1, 0)
        if pads:
            h += bytes([1]) + bytes([0]) + struct.pack("<i", 7) + s("Xbox Controller") + bytes([1])
            h += bytes([2]) + struct.pack("<fB", 1.0, 1) + struct.pack("<fB", 0.0, 0)
            h += bytes([2]) + struct.pack("<ff", 0.5, -1.0)
        else:
            h += bytes([0])
        return h + struct.pack("<I", frames)

    key = bytes([0, 0, 2]) + s("KeyA") + s("a") + s("") + bytes([0, 2, 1]) + s("") + s("") + s("é")
    ptr = bytes([1]) + struct.pack("<ffBB", 10.5, 20.25, 0, 0) + bytes([3]) + struct.pack("<ffBB", 1, 2, 2, 1)
    pad = bytes([5]) + struct.pack("<i", 9) + s("Pad") + bytes([4, 17, 1]) + bytes([7]) + struct.pack("<iBf", 9, 3, 0.75)
    pad += bytes([8]) + struct.pack("<iBf", 9, 1, -0.5) + bytes([6]) + struct.pack("<i", 9) + bytes([9])
    frames = [
        bytes([0x01 | 0x02]) + struct.pack("<d", 16.6667) + bytes([2]) + key,
        bytes([0x02]) + bytes([2]) + ptr,
        bytes([0x02 | 0x20]) + bytes([5]) + pad + struct.pack("<II", 0xDEADBEEF, 12345),
        bytes([0x01 | 0x04 | 0x10]) + struct.pack("<d", 33.0) + bytes([1, 2]) + struct.pack("<HHB", 1280, 720, 1),
        bytes([0x08]),
    ]
    body = b"".join(frames)
    write("replay", "full", header(["score", "enemies"], len(frames)) + body + b"\xff" + struct.pack("<I", len(frames)))
    write("replay", "full-v1", header(["score", "enemies"], len(frames), version=1) + body + b"\xff" + struct.pack("<I", len(frames)))
    write("replay", "empty-run", header([], 0, pads=False) + b"\xff" + struct.pack("<I", 0))
    write("replay", "cut-short", (header(["score", "enemies"], len(frames)) + body)[:-7])


def text_seeds():
    write("script", "runner", "# a run\nscene start play\nframes 60\nkey down KeyW\nms 250.5\n"
          "key up KeyW\npointer move 100 200.5\npointer down 100 200\npad connect 3\npad button 0 1\n"
          "pad axis 1 -0.5\nresize 800 600\ntext hello world\nstore set surge.masterVolume 0.5\n"
          "console god\ndump\nscreenshot out.png\nsettle\ntest telemetry collector\n")
    write("script", "errors", "frames ten\n")
    write("script", "unknown", "\n\n  jump now\n")
    write("console", "cheats", "god\nimpulse 101\ngive firerate\ngive multishot 3\nhp 1e9\nbfg9000\nidkfa\nstatus\n")
    write("console", "run", "help\necho  Hello   World\nversion\npause\npause\nrestart\nmusic\nmusic auto\n")
    write("console", "misc", "sv_cheats 0\ngod\nsv_cheats 1\nhp -5\ntelemetry name  Ace Pilot\ntelemetry 0\nkill\nquit\nstatus\n")
    write("console", "cleared", "cls\nclear_storage\nthereisnocowlevel\nthereisnocowlevel\nhowdoyouturnthisthingon\npoweroverwhelming\nmute\nunmute\n")
    for name, text in {"number": "0.35", "blank": "  ", "junk": "loud", "exp": "+1e-3\n",
                       "false": "false", "zero": "0", "callsign": " Jos\u00e9 the Ace ",
                       "nan": "NaN", "neg": "-0.0", "hex": "0x1p-2"}.items():
        write("stored_values", name, text)
    for name, text in {"plain": "Neo\0Great game, too hard.",
                       "broken-utf8": "\xff\xfeAce\0\xc3(\xe2\x82 feedback \xf0\x9f\x98",
                       "spaces": "  \u3000 \0\u00a0 \u2028 only spaces \ufeff",
                       "long": "Ace Pilot 2000\0" + "x" * 300}.items():
        write("telemetry", name, text.encode("utf-8", "surrogateescape") if "\xff" not in text
              else text.encode("latin-1"))


if __name__ == "__main__":
    minisign_seeds()
    manifest_seeds()
    semver_seeds()
    installer_seeds()
    replay_seeds()
    text_seeds()
