"""Times whole processes in pairs: lumo showing a picture headless against giflib's gif2rgb
decoding it, in rounds that run each side once after an untimed run of its own, the order of
the two changing from round to round, the ratio taken within the round.

    process_rounds.py LUMO PICTURE_DIR OUT_JSON [ROUNDS]

Both sides pay the same cost of starting a process from Python, as hyperfine's do."""
import json
import os
import statistics
import subprocess
import sys
import time

# The smallest GIF87a picture: one pixel of colour 0 in a two-colour table.
ONE_PIXEL = bytes([0x47, 0x49, 0x46, 0x38, 0x37, 0x61, 1, 0, 1, 0, 0x80, 0, 0,
                   0, 0, 0, 255, 255, 255, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,
                   2, 2, 0x44, 0x01, 0, 0x3B])
PICTURES = ["ONE.GIF", "MPHOTO1K.GIF", "MPHOT800.GIF", "MPHOTO16.GIF", "VBANDS1K.GIF",
            "NOISE1K.GIF", "MINTR800.GIF"]


def run_seconds(command, cwd):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    return time.perf_counter() - start


def after_untimed(command, cwd):
    run_seconds(command, cwd)
    return run_seconds(command, cwd)


def main(lumo, directory, out, rounds):
    with open(os.path.join(directory, "ONE.GIF"), "wb") as f:
        f.write(ONE_PIXEL)
    results = {}
    for name in PICTURES:
        if not os.path.exists(os.path.join(directory, name)):
            continue
        sides = ([lumo, "--headless", "--keys", "{Enter}", name],
                 ["gif2rgb", "-1", "-o", "/dev/null", name])
        ratios, lumo_s, other_s = [], [], []
        for r in range(rounds):
            if r % 2 == 0:
                l = after_untimed(sides[0], directory)
                o = after_untimed(sides[1], directory)
            else:
                o = after_untimed(sides[1], directory)
                l = after_untimed(sides[0], directory)
            ratios.append(l / o)
            lumo_s.append(l)
            other_s.append(o)
        results[name] = {"ratio": statistics.median(ratios), "ratio_min": min(ratios),
                         "ratio_max": max(ratios), "lumo_ms": statistics.median(lumo_s) * 1e3,
                         "other_ms": statistics.median(other_s) * 1e3}
    with open(out, "w") as f:
        json.dump(results, f, indent=1)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) > 4 else 21)
