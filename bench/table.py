#!/usr/bin/env python3
"""Prints bench/run's table from the benchmarks' JSON output (one file per benchmark program).

Each row: a measure, our figure, its floor or peer from the same run, the ratio, the target.
A row whose benchmark does not exist yet says so; a row whose benchmark failed or was skipped
shows a dash and the reason is in the program's .log beside its .json.
"""
import json
import pathlib
import sys

TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def load(folder):
    """name -> median entry, over every program's output."""
    medians = {}
    for path in sorted(pathlib.Path(folder).glob("*.json")):
        try:
            data = json.loads(path.read_text())
        except (OSError, ValueError):
            continue
        for entry in data.get("benchmarks", []):
            if entry.get("error_occurred"):
                continue
            # The function's name and its arguments: run_name carries options such as
            # "/real_time" or "/iterations:3", name the aggregate's suffix besides.
            parts = entry.get("run_name", entry["name"]).split("/")
            name = "/".join(p for p in parts if ":" not in p and p not in ("real_time", "manual_time"))
            # Repeated runs: keep the median; a single run has no aggregate.
            if entry.get("run_type") == "aggregate":
                if entry.get("aggregate_name") != "median":
                    continue
            elif name in medians:
                continue
            medians[name] = entry
    return medians


def ms(entry):
    return entry["real_time"] * TO_MS[entry.get("time_unit", "ns")]


def fmt_ms(value):
    return f"{value:.3f} ms" if value < 1 else f"{value:.1f} ms"


def main():
    runs = load(sys.argv[1])
    rows = []

    def time_of(name):
        return ms(runs[name]) if name in runs else None

    def counter_of(name, counter):
        return runs.get(name, {}).get(counter)

    def row(measure, target, ours, peer, show, ratio):
        # ours and peer are figures already read, None when their benchmark gave none.
        if ours is None or peer is None:
            rows.append((measure, "—", "—", "—", target))
        else:
            rows.append((measure, show(ours), show(peer), ratio(ours, peer), target))

    times = lambda a, b: f"{a / b:.2f}x"
    # The protocol's own cost per call: the call less a raw loopback exchange of its sizes.
    overhead = lambda a, b: f"{a - b:+.3f} ms"
    megabytes = lambda v: f"{v:.0f} MB"
    # Memory before thumbnails were kept apart from the pictures they show.
    before_mb = 293.0

    def time_row(measure, ours, peer, target):
        row(measure, target, time_of(ours), time_of(peer), fmt_ms, times)

    def counter_row(measure, target, ours, peer, show, ratio):
        row(measure, target, counter_of(*ours), counter_of(*peer), show, ratio)

    def turns_row(measure, target, name, ours):
        # Ours and its floor measured in turns (the *BesideFloor benchmarks): the ratio is the
        # median of each round's, so a drift in the machine's speed moves both sides alike.
        ratio = counter_of(name, "ratio")
        row(measure, target, counter_of(name, ours), counter_of(name, "floor_ms"), fmt_ms,
            lambda a, b: f"{ratio:.2f}x")

    size_of = lambda v: f"{v:.0f} B"
    for screen in ("Qvga", "Wvga"):
        label = screen.upper()
        time_row(f"store {label} -> PNG, time (peer: naive chain)", f"BM_Store_{screen}_Png",
                 f"BM_QtWriter_{screen}_Png", "<= 0.30x")
        counter_row(f"store {label} -> PNG, file size (peer: naive chain)", "<= 1.10x",
                    (f"BM_Store_{screen}_Png", "bytes"), (f"BM_QtWriter_{screen}_Png", "bytes"), size_of, times)
        for fmt in ("Jpeg", "Bmp"):
            time_row(f"store {label} -> {fmt.upper()}, time (peer: Qt's writer)", f"BM_Store_{screen}_{fmt}",
                     f"BM_QtWriter_{screen}_{fmt}", "reported")
        gif = time_of(f"BM_Store_{screen}_Gif")
        rows.append((f"store {label} -> GIF, time (Qt writes no GIF)", fmt_ms(gif) if gif else "—", "", "",
                     "reported"))
    time_row("store WVGA -> PNG synced on disk (peer: the same on tmpfs)", "BM_StoreSynced_Wvga_Png",
             "BM_Store_Wvga_Png", "reported")
    for screen in ("Qvga", "Wvga"):
        turns_row(f"capture {screen.upper()} via emulator (floor: module compress + store, in turns)", "<= 1.15x",
                  f"BM_CaptureBesideFloor_{screen}", "capture_ms")
        floor = None
        if f"BM_ModuleCompress_{screen}" in runs and f"BM_Store_{screen}_Png" in runs:
            floor = time_of(f"BM_ModuleCompress_{screen}") + time_of(f"BM_Store_{screen}_Png")
        row(f"  the same, each timed in a run of its own", "reported",
            time_of(f"BM_Capture_{screen}_Png"), floor, fmt_ms, times)
        time_row(f"  its module call alone (floor: module compress)", f"BM_ModuleCall_{screen}",
                 f"BM_ModuleCompress_{screen}", "reported")
        row(f"  its store stage after the call (peer: store stage alone)", "reported",
            counter_of(f"BM_CaptureParts_{screen}", "store_ms"), time_of(f"BM_Store_{screen}_Png"), fmt_ms, times)
    turns_row("live tick WVGA (floor: codec chain, in turns)", "<= 1.3x", "BM_LiveTickBesideFloor_Wvga", "tick_ms")
    time_row("  the same, each timed in a run of its own", "BM_LiveTick_Wvga", "BM_CodecFloor_Wvga", "reported")
    counter_row("recording WVGA, encoding per frame (peer: each frame a whole PNG)", "<= 0.5x",
                ("BM_RecordingShare_Wvga30", "recording_ms_per_frame"),
                ("BM_RecordingShare_Wvga30", "whole_png_ms_per_frame"), fmt_ms, times)
    fps = counter_of("BM_LiveFrameAndRecording_Wvga", "frames_per_s")
    rows.append(("live frames while recording WVGA, per second", f"{fps:.0f}/s" if fps else "—", "30/s",
                 f"{fps / 30:.2f}x" if fps else "—", ">= 1.00x"))
    time_row("decode 1,000 QVGA, our decoder serial (peer: Qt's reader)", "SerialDecode", "SerialDecodeQt",
             "reported")
    time_row("decode 1,000 QVGA on the worker pool (peer: our decoder serial)", "PoolDecode", "SerialDecode",
             "reported")
    for count, label in ((1000, "1,000"), (10000, "10,000")):
        time_row(f"start-up to first paint, {label} QVGA (peer: serial decode)", f"Startup/{count}",
                 f"SerialDecodeQt/{count}", "<= 0.6x")
        row(f"start-up to every thumbnail, {label} QVGA (peer: serial decode)", "<= 0.6x",
            counter_of(f"Startup/{count}", "all_ms"), time_of(f"SerialDecodeQt/{count}"), fmt_ms, times)
        row(f"  the same, processor time of all threads (peer: serial decode's)", "reported",
            counter_of(f"Startup/{count}", "cpu_ms"), counter_of(f"SerialDecodeQt/{count}", "cpu_ms"), fmt_ms, times)
    row("start-up memory held, 1,000 QVGA (peer: 293 MB before)", "<= 0.50x",
        counter_of("Startup/1000", "held_MB"), before_mb, megabytes, times)
    for count, label in ((1000, "1,000"), (10000, "10,000")):
        row(f"start-up memory peak, {label} QVGA (peer: held)", "reported", counter_of(f"Startup/{count}", "peak_MB"),
            counter_of(f"Startup/{count}", "held_MB"), megabytes, times)
    growth = None
    if counter_of("Startup/1000", "held_MB") is not None and counter_of("Startup/10000", "held_MB") is not None:
        growth = (counter_of("Startup/10000", "held_MB") - counter_of("Startup/1000", "held_MB")) * 1024 / 9000
    row("memory per capture, 1,000 to 10,000 (peer: thumbnail pixels)", "<= 1.00x", growth,
        counter_of("Startup/1000", "thumb_KB"), lambda v: f"{v:.1f} KB", times)
    time_row("Rebuild 1,000 thumbnails, new width (floor: scale once)", "BM_ThumbnailRebuild_1000Qvga",
             "BM_ThumbnailFloor_1000Qvga", "reported")
    time_row("Rebuild 1,000 thumbnails, new width (peer: decode, scale, serial)", "BM_ThumbnailRebuild_1000Qvga",
             "BM_ThumbnailDecodeFloor_1000Qvga", "reported")
    time_row("Rebuild 1,000 thumbnails, same width (floor: scale once)", "BM_ThumbnailRebuildSameWidth_1000Qvga",
             "BM_ThumbnailFloor_1000Qvga", "reported")
    time_row("fit paint WVGA in 1920x1080 (floor: scale once)", "BM_FitPaint_WvgaInFullHd",
             "BM_FitFloor_WvgaInFullHd", "reported")
    row("wire, small call (peer: raw loopback)", "<= +0.05 ms", time_of("BM_RapiSmallCall"),
        time_of("BM_RawTcpSmallExchange"), fmt_ms, overhead)
    row("wire, 200 KiB answer (peer: raw loopback)", "<= +0.05 ms", time_of("BM_RapiInvoke200K"),
        time_of("BM_RawTcp200KExchange"), fmt_ms, overhead)

    header = ("measure", "ours", "floor/peer", "ratio", "target")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


if __name__ == "__main__":
    main()
