#!/usr/bin/env bash
# capture_region of 1920 x 1080 on the test Xvfb (target ≤ 30 ms median) against the MIT-SHM grab alone,
# and its PNG against the former encoder's for the same picture (target: no larger). Two pictures: the
# bare test screen, and a desktop with text, chrome and a photo.
set -euo pipefail
dir=${1:-build/bench}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$dir/bench/screen/screen_x11_capture" --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
  --benchmark_counters_tabular=true --benchmark_out="$out" --benchmark_out_format=json
python3 - "$out" <<'PY'
import json, sys
rows = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
ms = lambda b: b["real_time"] * {"ms": 1, "us": 1e-3, "ns": 1e-6}[b["time_unit"]]
grab = ms(rows["BM_ShmGrab1080p_median"])
print(f"MIT-SHM grab alone, 1920x1080: median {grab:.1f} ms")
for arg, what in (("0", "test screen"), ("1", "desktop picture")):
    r = rows[f"BM_CaptureRegion1080p/{arg}_median"]
    png, former = r["png_bytes"], r["former_png_bytes"]
    print(f"capture_region 1920x1080, {what}: median {ms(r):.1f} ms (target <= 30 ms), ratio to the grab {ms(r) / grab:.1f}; "
          f"PNG {png:.0f} bytes against {former:.0f} from the former encoder, ratio {png / former:.2f} (target <= 1)")
PY
