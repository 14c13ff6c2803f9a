"""Prints the targets of the speed and memory comparisons from one run of bench/ratios.sh.

Each ratio is the median of per-round ratios (bench/paired_bench.cpp, process_rounds.py);
with several runs, the table gives the median of the runs' medians, the spread of those
medians, and the lowest and highest ratio of any single round."""
import glob
import json
import statistics
import sys

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

# paired_show/<view> of bench/paired_bench.cpp: what it shows, and the target for lumo / giflib.
SHOW_TARGETS = [
    (0, "photo 1024x768x256", 0.20),
    (1, "photo 800x600x256", 0.20),
    (2, "photo 640x480x16 in 640x480x16 (planar)", 0.20),
    (3, "same picture in 640x480x256", 0.18),
    (4, "vertical bands 1024x768 (long strings)", 0.14),
    (5, "noise 1024x768x256", 0.22),
    (6, "photo 800x600 interlaced", 0.20),
]
OWN_PICTURES = [(7, "project photo 1024x768x256"), (8, "project photo 800x600x256"),
                (9, "project photo 640x480x16 (planar)"), (10, "project photo 800x600 interlaced"),
                (11, "project horizontal bands 1024x768")]
TO_MEMORY_VIEWS = [(0, "photo 1024x768x256"), (4, "vertical bands 1024x768"),
                   (5, "noise 1024x768x256"), (3, "photo 640x480x16 in 640x480x256")]
SAVE_LIMIT = 0.40
SAVE_SIZE_SLACK = 16  # bytes: the files stay the same size within a few bytes
STARTUP_LIMIT = 2.5
PROCESS_LIMIT = 0.8
PROCESS_PICTURES = ["MPHOTO1K.GIF", "MPHOT800.GIF", "MPHOTO16.GIF", "VBANDS1K.GIF",
                    "NOISE1K.GIF", "MINTR800.GIF"]
WRITERS = ["gif", "gif_interlaced", "pcx", "ilbm", "targa", "dr_halo", "pc_paint",
           "pictor_planes", "colorix", "ega_paint"]
ONLY_16_COLOUR_WRITERS = ("pictor_planes", "ega_paint")
OTHER_WRITER_LIMIT_MS = 20.0
SAVE_VIEW = 1  # ImageMagick's 800x600x256 photo


def paired_runs(results):
    """Every run's counters of every paired benchmark, by name without the suffixes."""
    runs = {}
    for path in sorted(glob.glob(f"{results}/paired-*.json")):
        with open(path) as f:
            for b in json.load(f)["benchmarks"]:
                if b.get("error_occurred"):
                    continue
                name = b["run_name"].split("/iterations")[0]
                runs.setdefault(name, []).append(b)
    return runs


def medians(path):
    with open(path) as f:
        data = json.load(f)
    return {b["run_name"].replace("/manual_time", ""): b["real_time"] * UNIT_MS[b["time_unit"]]
            for b in data["benchmarks"]
            if b.get("aggregate_name") == "median" and not b.get("error_occurred")}


def main(results):
    paired = paired_runs(results)
    rows = []

    def ratio_row(what, name, limit, other_name):
        runs = paired.get(name)
        if not runs:
            rows.append((what, "-", "-", "-", "-", "-", f"<= {limit:g}", "NOT RUN"))
            return
        ratio = statistics.median(r["ratio"] for r in runs)
        low, high = min(r["ratio"] for r in runs), max(r["ratio"] for r in runs)
        round_low = min(r["ratio_min"] for r in runs)
        round_high = max(r["ratio_max"] for r in runs)
        lumo_ms = statistics.median(r["lumo_ms"] for r in runs)
        other_ms = statistics.median(r["other_ms"] for r in runs)
        goal = f"<= {limit:g}" if limit else "-"
        verdict = ("PASS" if ratio <= limit else "MISS") if limit else "info"
        rows.append((what, f"{lumo_ms:.3f} ms", f"{other_ms:.3f} ms {other_name}",
                     f"{ratio:.3f}", f"{low:.3f}-{high:.3f}", f"{round_low:.2f}-{round_high:.2f}",
                     goal, verdict))

    for view, what, limit in SHOW_TARGETS:
        ratio_row(f"SHOW_DIRECT {what} / giflib", f"paired_show/{view}", limit, "giflib")
    for view, what in OWN_PICTURES:
        ratio_row(f"SHOW_DIRECT {what} / giflib", f"paired_show/{view}", 0, "giflib")
    for view, what in TO_MEMORY_VIEWS:
        ratio_row(f"SHOW_TO_MEMORY / SHOW_DIRECT {what}", f"paired_to_memory/{view}", 1.0,
                  "direct")
    ratio_row("save_gif 800x600x256 photo / giflib EGifPutLine", f"paired_save_gif/{SAVE_VIEW}",
              SAVE_LIMIT, "giflib")
    for runs in [paired.get(f"paired_save_gif/{SAVE_VIEW}")]:
        if runs:
            extra = max(abs(r["lumo_bytes"] - r["giflib_bytes"]) for r in runs)
            rows.append(("save_gif file size - giflib's", f"{runs[0]['lumo_bytes']:.0f} B",
                         f"{runs[0]['giflib_bytes']:.0f} B giflib", f"{extra:+.0f} B", "-", "-",
                         f"<= {SAVE_SIZE_SLACK} B", "PASS" if extra <= SAVE_SIZE_SLACK else "MISS"))

    with open(f"{results}/process.json") as f:
        process = json.load(f)

    def process_row(what, name, limit):
        r = process.get(name)
        if not r:
            rows.append((what, "-", "-", "-", "-", "-", f"<= {limit:g}", "NOT RUN"))
            return
        rows.append((what, f"{r['lumo_ms']:.2f} ms", f"{r['other_ms']:.2f} ms gif2rgb",
                     f"{r['ratio']:.3f}", "-", f"{r['ratio_min']:.2f}-{r['ratio_max']:.2f}",
                     f"<= {limit:g}", "PASS" if r["ratio"] <= limit else "MISS"))

    process_row("whole process, 1x1 picture (start-up) / gif2rgb", "ONE.GIF", STARTUP_LIMIT)
    for name in PROCESS_PICTURES:
        process_row(f"whole process {name} / gif2rgb", name, PROCESS_LIMIT)

    m = medians(f"{results}/times.json")

    def time_row(what, key, limit_ms):
        if key not in m:
            rows.append((what, "-", "-", "-", "-", "-", f"< {limit_ms:g} ms", "NOT RUN"))
            return
        rows.append((what, f"{m[key]:.3f} ms", "-", "-", "-", "-", f"< {limit_ms:g} ms",
                     "PASS" if m[key] < limit_ms else "MISS"))

    time_row("SHOW_FROM_MEMORY photo 800x600x256", "lumo_show_from_memory/1", 1.0)
    for screen in (1, 2):  # the project's 800x600x256 and 640x480x16 photos
        for w, name in enumerate(WRITERS):
            if w == 0 and screen == 1:
                continue
            if name not in ONLY_16_COLOUR_WRITERS or screen == 2:
                time_row(f"save {name} on the {'800x600x256' if screen == 1 else '640x480x16'} "
                         "screen", f"lumo_save/{w}/{screen}", OTHER_WRITER_LIMIT_MS)

    with open(f"{results}/memory.txt") as f:
        pairs = [tuple(int(v) for v in line.split()) for line in f if line.strip()]
    lumo_kb = statistics.median(p[0] for p in pairs)
    giflib_kb = statistics.median(p[1] for p in pairs)
    extra = lumo_kb - giflib_kb
    rows.append(("peak RSS lumo show+save 1024x768 - giflib decoder", f"{lumo_kb:.0f} KB",
                 f"{giflib_kb:.0f} KB giflib", f"+{extra:.0f} KB", "-", "-", "<= +4096 KB",
                 "PASS" if extra <= 4096 else "MISS"))

    header = ("target", "lumo", "comparison", "ratio", "runs' medians", "rounds", "goal",
              "result")
    widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(len(header))]
    for row in [header] + rows:
        print("  ".join(str(c).ljust(w) for c, w in zip(row, widths)).rstrip())
    print(f"\n{len(glob.glob(f'{results}/paired-*.json'))} runs of the paired benchmarks; "
          "ratio: the median of the runs' medians of per-round ratios.")


if __name__ == "__main__":
    main(sys.argv[1])
