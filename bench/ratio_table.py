"""Prints the targets of the speed and memory comparisons from one run of bench/ratios.sh."""
import json
import statistics
import sys

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
PHOTO_1K, PHOTO_800, PHOTO_16, BANDS_1K, NOISE_1K, INTERLACED = range(6)
PICTURE_NAMES = ["photo 1024x768x256", "photo 800x600x256", "photo 640x480x16",
                 "bands 1024x768x256", "noise 1024x768x256", "interlaced 800x600x256"]
WRITERS = ["gif", "gif_interlaced", "pcx", "ilbm", "targa", "dr_halo", "pc_paint",
           "pictor_planes", "colorix", "ega_paint"]
ONLY_16_COLOUR_WRITERS = ("pictor_planes", "ega_paint")  # questions asked on 16-colour screens
OTHER_WRITER_LIMIT_MS = 20.0


def medians(path):
    """Median real time in ms of every benchmark, by its name without /manual_time."""
    with open(path) as f:
        data = json.load(f)
    out = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") != "median" or b.get("error_occurred"):
            continue
        name = b["run_name"].replace("/manual_time", "")
        out[name] = b["real_time"] * UNIT_MS[b["time_unit"]]
    return out


def main(results):
    m = medians(f"{results}/bench.json")
    rows = []

    def ratio_row(what, lumo, other, limit, other_name):
        if lumo not in m or other not in m:
            rows.append((what, "-", "-", "-", f"<= {limit:g}", "NOT RUN"))
            return
        r = m[lumo] / m[other]
        rows.append((what, f"{m[lumo]:.3f} ms", f"{m[other]:.3f} ms {other_name}", f"{r:.3f}",
                     f"<= {limit:g}", "PASS" if r <= limit else "MISS"))

    def time_row(what, lumo, limit_ms, strict):
        if lumo not in m:
            rows.append((what, "-", "-", "-", f"< {limit_ms:g} ms", "NOT RUN"))
            return
        ok = m[lumo] < limit_ms if strict else m[lumo] <= limit_ms
        rows.append((what, f"{m[lumo]:.3f} ms", "-", "-", f"{'<' if strict else '<='} "
                     f"{limit_ms:g} ms", "PASS" if ok else "MISS"))

    for pic, limit in ((PHOTO_1K, 0.35), (NOISE_1K, 0.35), (BANDS_1K, 0.2)):
        ratio_row(f"SHOW_DIRECT {PICTURE_NAMES[pic]} / giflib", f"lumo_show_direct/{pic}",
                  f"giflib_slurp/{pic}", limit, "giflib")
    for pic in (PHOTO_1K, NOISE_1K, BANDS_1K):
        ratio_row(f"SHOW_TO_MEMORY / SHOW_DIRECT {PICTURE_NAMES[pic]}",
                  f"lumo_show_to_memory/{pic}", f"lumo_show_direct/{pic}", 1.0, "direct")
    ratio_row(f"SHOW_DIRECT 16-colour planar {PICTURE_NAMES[PHOTO_16]} / giflib",
              f"lumo_show_direct/{PHOTO_16}", f"giflib_slurp/{PHOTO_16}", 0.5, "giflib")
    time_row(f"SHOW_FROM_MEMORY {PICTURE_NAMES[PHOTO_800]}",
             f"lumo_show_from_memory/{PHOTO_800}", 1.0, True)
    ratio_row("save_gif 800x600x256 / giflib EGifPutLine", f"lumo_save/0/{PHOTO_800}",
              f"giflib_put_line/{PHOTO_800}", 0.5, "giflib")
    for screen in (PHOTO_800, PHOTO_16):
        for w, name in enumerate(WRITERS):
            if w == 0 and screen == PHOTO_800:
                continue
            key = f"lumo_save/{w}/{screen}"
            if name not in ONLY_16_COLOUR_WRITERS or screen == PHOTO_16:
                time_row(f"save {name} on {PICTURE_NAMES[screen]} screen", key,
                         OTHER_WRITER_LIMIT_MS, True)

    with open(f"{results}/process.json") as f:
        runs = json.load(f)["results"]
    lumo_s, gif2rgb_s = (statistics.median(r["times"]) for r in runs)
    r = lumo_s / gif2rgb_s
    rows.append(("whole process lumo --headless 1024x768 / gif2rgb", f"{lumo_s * 1e3:.2f} ms",
                 f"{gif2rgb_s * 1e3:.2f} ms gif2rgb", f"{r:.3f}", "<= 1",
                 "PASS" if r <= 1.0 else "MISS"))

    with open(f"{results}/memory.txt") as f:
        pairs = [tuple(int(v) for v in line.split()) for line in f if line.strip()]
    lumo_kb = statistics.median(p[0] for p in pairs)
    giflib_kb = statistics.median(p[1] for p in pairs)
    extra = lumo_kb - giflib_kb
    rows.append(("peak RSS lumo show+save 1024x768 - giflib decoder", f"{lumo_kb:.0f} KB",
                 f"{giflib_kb:.0f} KB giflib", f"+{extra:.0f} KB", "<= +4096 KB",
                 "PASS" if extra <= 4096 else "MISS"))

    header = ("target", "lumo", "comparison", "ratio", "goal", "result")
    widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(len(header))]
    for row in [header] + rows:
        print("  ".join(str(c).ljust(w) for c, w in zip(row, widths)).rstrip())

    print("\nFor information (no target): lumo SHOW_DIRECT beside giflib and stb_image (RGB out)")
    for pic, name in enumerate(PICTURE_NAMES):
        d, g, s = (m.get(f"{k}/{pic}") for k in ("lumo_show_direct", "giflib_slurp", "stb_load"))
        if d and g and s:
            print(f"  {name:24} lumo {d:7.3f} ms  giflib {g:7.3f} ms ({d / g:.2f})  "
                  f"stb_image {s:7.3f} ms ({d / s:.2f})")
    pause = m.get("lumo_writer_pause")
    gif = m.get(f"lumo_save/0/{PHOTO_800}")
    if pause and gif:
        print(f"  writer pause (headless virtual clock): {pause * 1e3:.1f} us per save, "
              f"{100 * pause / gif:.3f} % of the 800x600 GIF save")


if __name__ == "__main__":
    main(sys.argv[1])
