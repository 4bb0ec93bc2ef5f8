#!/usr/bin/python3
"""An independent computation of the canopy analysis, from the published
equations, to check what tq60-cli analyse writes.

  canopy_reference.py generate RAW SEED
      writes record lines of generated sets (times across the year, places
      on several continents, tau below and above 1, nights) into RAW.
  canopy_reference.py check RAW CANOPY.csv PLOTS.csv [--chi X | --mean-leaf-angle DEG]
      [--absorptivity A] [--beam-fraction F] [--time-zone NAME | --utc-offset +HH:MM]
      [--latitude D --longitude D]
      recomputes every summary record of RAW and compares the files; prints
      each difference and "checked N records, M plots"; exit status 1 on a
      difference.

Equations: extinction coefficient of ellipsoidal leaves, K = sqrt(x^2 +
tan^2 z) / Lambda(x) with the exact Lambda (Campbell 1986; Campbell & Norman
1998, eq. 15.4); L = ((1 - 1/(2K)) fb - 1) ln tau / (A (1 - 0.47 fb)), A =
0.283 + 0.785 a - 0.159 a^2 (Campbell & Norman 1989); mean leaf angle =
9.65 (3 + x)^-1.65 rad (Campbell 1990); the sun's zenith angle by the NOAA
solar calculator (Meeus), without refraction; time zones from Python's
zoneinfo."""
import csv
import datetime as dt
import math
import random
import statistics
import sys
import zoneinfo

EPOCH = dt.datetime(2000, 1, 1)


def generate(path, seed):
    rng = random.Random(seed)
    plots = ["North plot", "South plot", "Orchard, row 3", ""]
    places = [(41, -1), (40, -105), (-34, 151), (52, 5), (0, 30), (64, -21)]
    lines, rid = [], 1
    for n in range(60):
        month = rng.randint(1, 12)
        day = rng.randint(1, 28)
        hour = rng.choice([rng.randint(7, 18), rng.randint(7, 18), rng.randint(7, 18), 23])
        t = dt.datetime(2024, month, day, hour, rng.randint(0, 59), rng.randint(0, 59))
        secs = int((t - EPOCH).total_seconds())
        above = round(rng.uniform(800, 2000), 2)
        tau = rng.choice([rng.uniform(0.03, 0.95)] * 5 + [rng.uniform(1.0, 1.2)])
        raw = rid
        below_sum, count = 0.0, rng.randint(1, 4)
        lines.append("%d,ABV,%d,%s,0.00" % (rid, secs - 10, ",".join("%.2f" % above for _ in range(8))))
        rid += 1
        for _ in range(count):
            segs = [round(above * tau * rng.uniform(0.8, 1.2), 2) for _ in range(8)]
            below_sum += sum(segs) / 8
            lines.append("%d,BLW,%d,%s,0.00" % (rid, secs - 5, ",".join("%.2f" % s for s in segs)))
            rid += 1
        below = round(below_sum / count, 2)
        lat, lon = rng.choice(places)
        fb = round(rng.uniform(0, 0.9), 2)
        lines.append("%d,SUM,%d,%.2f,%.2f,%.3f,1.00,1.00,%.2f,45,%d,%d,%d,%s" %
                     (rid, secs, above, below, below / above, fb, raw, lat, lon, rng.choice(plots)))
        rid += 1
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def leaf_lambda(x):
    if x == 1:
        return 2.0
    if x < 1:
        e = math.sqrt(1 - x * x)
        return x + math.asin(e) / e
    e = math.sqrt(1 - x ** -2)
    return x + math.log((1 + e) / (1 - e)) / (2 * e * x)


def zenith(when_utc, lat, lon):
    jd = (when_utc - dt.datetime(1970, 1, 1)).total_seconds() / 86400 + 2440587.5
    jc = (jd - 2451545) / 36525
    l0 = (280.46646 + jc * (36000.76983 + jc * 0.0003032)) % 360
    m = 357.52911 + jc * (35999.05029 - 0.0001537 * jc)
    e = 0.016708634 - jc * (0.000042037 + 0.0000001267 * jc)
    mr = math.radians(m)
    c = (math.sin(mr) * (1.914602 - jc * (0.004817 + 0.000014 * jc)) + math.sin(2 * mr) * (0.019993 - 0.000101 * jc)
         + math.sin(3 * mr) * 0.000289)
    app = l0 + c - 0.00569 - 0.00478 * math.sin(math.radians(125.04 - 1934.136 * jc))
    eps0 = 23 + (26 + (21.448 - jc * (46.815 + jc * (0.00059 - jc * 0.001813))) / 60) / 60
    eps = math.radians(eps0 + 0.00256 * math.cos(math.radians(125.04 - 1934.136 * jc)))
    decl = math.asin(math.sin(eps) * math.sin(math.radians(app)))
    y = math.tan(eps / 2) ** 2
    l0r = math.radians(l0)
    eqt = 4 * math.degrees(y * math.sin(2 * l0r) - 2 * e * math.sin(mr) + 4 * e * y * math.sin(mr) * math.cos(2 * l0r)
                           - 0.5 * y * y * math.sin(4 * l0r) - 1.25 * e * e * math.sin(2 * mr))
    minutes = when_utc.hour * 60 + when_utc.minute + when_utc.second / 60
    tst = (minutes + eqt + 4 * lon) % 1440
    ha = tst / 4 + 180 if tst / 4 < 0 else tst / 4 - 180
    cz = (math.sin(math.radians(lat)) * math.sin(decl)
          + math.cos(math.radians(lat)) * math.cos(decl) * math.cos(math.radians(ha)))
    return math.degrees(math.acos(max(-1, min(1, cz))))


def options(args):
    o = {}
    for i in range(0, len(args), 2):
        o[args[i]] = args[i + 1]
    return o


def check(raw, canopy_csv, plots_csv, args):
    o = options(args)
    x = float(o.get("--chi", 1))
    if "--mean-leaf-angle" in o:
        x = max(0.0, (math.radians(float(o["--mean-leaf-angle"])) / 9.65) ** (-1 / 1.65) - 3)
    a = float(o.get("--absorptivity", 0.9))
    big_a = 0.283 + 0.785 * a - 0.159 * a * a
    if "--time-zone" in o:
        zone = zoneinfo.ZoneInfo(o["--time-zone"])
        to_utc = lambda t: t.replace(tzinfo=zone).astimezone(dt.timezone.utc).replace(tzinfo=None)
    else:
        sign = -1 if o["--utc-offset"][0] == "-" else 1
        hh, mm = o["--utc-offset"][1:].split(":")
        off = dt.timedelta(minutes=sign * (int(hh) * 60 + int(mm)))
        to_utc = lambda t: t - off
    expected, plots = {}, {}
    for line in open(raw):
        f = line.rstrip("\n").split(",", 13)
        if len(f) < 14 or f[1] != "SUM":
            continue
        when = EPOCH + dt.timedelta(seconds=int(f[2]))
        tau = float(f[4]) / float(f[3])
        fb = float(o.get("--beam-fraction", f[8]))
        lat = float(o.get("--latitude", f[11]))
        lon = float(o.get("--longitude", f[12]))
        z = zenith(to_utc(when), lat, lon)
        lai = None
        if 0 < tau < 1 and (z < 90 or fb == 0):
            k = math.sqrt(x * x + math.tan(math.radians(z)) ** 2) / leaf_lambda(x) if z < 90 else 1
            lai = ((1 - 1 / (2 * k)) * fb - 1) * math.log(tau) / (big_a * (1 - 0.47 * fb))
        expected[f[0]] = (f[13], tau, z, lai)
        p = plots.setdefault(f[13], [[], []])
        p[1].append(tau)
        if lai is not None:
            p[0].append(lai)
    faults = []

    def near(what, got, want, tol):
        if want is None:
            if got != "":
                faults.append("%s: %r, expected empty" % (what, got))
            return
        if got == "" or abs(float(got) - want) > tol:
            faults.append("%s: %r, expected %.6f" % (what, got, want))

    rows = list(csv.DictReader(open(canopy_csv, newline="")))
    if sorted(r["Record ID"] for r in rows) != sorted(expected):
        faults.append("records %s, expected %s" % (sorted(r["Record ID"] for r in rows), sorted(expected)))
    for r in rows:
        ann, tau, z, lai = expected.get(r["Record ID"], ("", 0, 0, None))
        rid = r["Record ID"]
        if r["Annotation"] != ann:
            faults.append("%s annotation %r, expected %r" % (rid, r["Annotation"], ann))
        near(rid + " tau", r["Tau"], tau, 0.5e-4 + 1e-9)
        near(rid + " zenith", r["Zenith Angle (recomputed)"], z, 0.5e-2 + 1e-6)
        near(rid + " LAI", r["Leaf Area Index (recomputed)"], lai, 0.5e-3 + 1e-6)
        if len(r["Zenith Angle (recomputed)"].split(".")[-1]) < 2 or \
                (r["Leaf Area Index (recomputed)"] and len(r["Leaf Area Index (recomputed)"].split(".")[-1]) < 3):
            faults.append("%s: too few decimals" % rid)
        if lai is None and not r["Flags"]:
            faults.append("%s: no LAI and no flag saying why" % rid)
    prows = list(csv.DictReader(open(plots_csv, newline="")))
    if sorted(r["Annotation"] for r in prows) != sorted(plots):
        faults.append("plots %s, expected %s" % ([r["Annotation"] for r in prows], list(plots)))
    for r in prows:
        lais, taus = plots.get(r["Annotation"], [[], []])
        if int(r["Sets"]) != len(taus):
            faults.append("plot %r: %s sets, expected %d" % (r["Annotation"], r["Sets"], len(taus)))
        if lais:
            near("plot %r mean" % r["Annotation"], r["Mean LAI"], statistics.mean(lais), 0.5e-3 + 1e-6)
        if len(lais) > 1:
            sd = statistics.stdev(lais)
            near("plot %r SD" % r["Annotation"], r["SD LAI"], sd, 0.5e-3 + 1e-6)
            near("plot %r SE" % r["Annotation"], r["SE LAI"], sd / math.sqrt(len(lais)), 0.5e-3 + 1e-6)
    for fault in faults:
        print(fault)
    print("checked %d records, %d plots, %d with LAI" %
          (len(rows), len(prows), sum(1 for v in expected.values() if v[3] is not None)))
    return 1 if faults else 0


if __name__ == "__main__":
    if sys.argv[1] == "generate":
        generate(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit(check(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]))
