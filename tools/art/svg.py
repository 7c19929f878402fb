"""Small helpers for writing our SVG pictures: gradients, filters, shapes and text."""

import math

FONT = "'DejaVu Sans', Arial, Helvetica, sans-serif"
SERIF = "'DejaVu Serif', Georgia, 'Times New Roman', serif"

GOLD = [(0, "#fff3b0"), (0.35, "#ffd45a"), (0.7, "#d99a1e"), (1, "#8a5a0b")]
GOLD_RIM = [(0, "#fff6c8"), (0.5, "#e0a82e"), (1, "#7a4b05")]
NIGHT = [(0, "#1b2358"), (1, "#0a0d2a")]
PURPLE = [(0, "#4a1f7a"), (1, "#1a0b38")]


def fmt(v):
    if isinstance(v, float):
        s = f"{v:.2f}".rstrip("0").rstrip(".")
        return s if s != "-0" else "0"
    return str(v)


def stops(st):
    out = []
    for s in st:
        if len(s) == 2:
            out.append(f'<stop offset="{fmt(s[0])}" stop-color="{s[1]}"/>')
        else:
            out.append(f'<stop offset="{fmt(s[0])}" stop-color="{s[1]}" stop-opacity="{fmt(s[2])}"/>')
    return "".join(out)


def lin(gid, st, x1=0, y1=0, x2=0, y2=1, units=None):
    u = f' gradientUnits="{units}"' if units else ""
    return (f'<linearGradient id="{gid}" x1="{fmt(x1)}" y1="{fmt(y1)}" x2="{fmt(x2)}" y2="{fmt(y2)}"{u}>'
            f'{stops(st)}</linearGradient>')


def rad(gid, st, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None, units=None):
    f = ""
    if fx is not None:
        f = f' fx="{fmt(fx)}" fy="{fmt(fy)}"'
    u = f' gradientUnits="{units}"' if units else ""
    return (f'<radialGradient id="{gid}" cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}"{f}{u}>'
            f'{stops(st)}</radialGradient>')


def shadow(fid, dy=4, blur=4, op=0.55, color="#000"):
    return (f'<filter id="{fid}" x="-30%" y="-30%" width="160%" height="160%">'
            f'<feDropShadow dx="0" dy="{fmt(dy)}" stdDeviation="{fmt(blur)}" flood-color="{color}" '
            f'flood-opacity="{fmt(op)}"/></filter>')


def glow(fid, blur=6, color=None, op=1.0):
    """Blurred copy under the original; with a colour the halo is that colour."""
    if color:
        return (f'<filter id="{fid}" x="-50%" y="-50%" width="200%" height="200%">'
                f'<feGaussianBlur in="SourceAlpha" stdDeviation="{fmt(blur)}" result="b"/>'
                f'<feFlood flood-color="{color}" flood-opacity="{fmt(op)}"/>'
                f'<feComposite in2="b" operator="in" result="g"/>'
                f'<feMerge><feMergeNode in="g"/><feMergeNode in="g"/><feMergeNode in="SourceGraphic"/></feMerge>'
                f'</filter>')
    return (f'<filter id="{fid}" x="-50%" y="-50%" width="200%" height="200%">'
            f'<feGaussianBlur stdDeviation="{fmt(blur)}" result="b"/>'
            f'<feMerge><feMergeNode in="b"/><feMergeNode in="SourceGraphic"/></feMerge></filter>')


def blur(fid, sd):
    return (f'<filter id="{fid}" x="-50%" y="-50%" width="200%" height="200%">'
            f'<feGaussianBlur stdDeviation="{fmt(sd)}"/></filter>')


def doc(w, h, body, defs=""):
    d = f"<defs>{defs}</defs>" if defs else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">{d}{body}</svg>\n')


def attrs(**kw):
    out = []
    for k, v in kw.items():
        if v is None:
            continue
        k = k.rstrip("_").replace("_", "-")
        out.append(f'{k}="{fmt(v)}"')
    return " ".join(out)


def rect(x, y, w, h, r=0, **kw):
    rr = f' rx="{fmt(r)}"' if r else ""
    return f'<rect x="{fmt(x)}" y="{fmt(y)}" width="{fmt(w)}" height="{fmt(h)}"{rr} {attrs(**kw)}/>'


def circle(cx, cy, r, **kw):
    return f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}" {attrs(**kw)}/>'


def ellipse(cx, cy, rx, ry, **kw):
    return f'<ellipse cx="{fmt(cx)}" cy="{fmt(cy)}" rx="{fmt(rx)}" ry="{fmt(ry)}" {attrs(**kw)}/>'


def path(d, **kw):
    return f'<path d="{d}" {attrs(**kw)}/>'


def poly(pts, **kw):
    p = " ".join(f"{fmt(x)},{fmt(y)}" for x, y in pts)
    return f'<polygon points="{p}" {attrs(**kw)}/>'


def text(x, y, s, size, fill="#fff", weight="bold", anchor="middle", family=FONT, stroke=None,
         sw=None, extra=""):
    st = ""
    if stroke:
        st = f' stroke="{stroke}" stroke-width="{fmt(sw or 2)}" paint-order="stroke" stroke-linejoin="round"'
    return (f'<text x="{fmt(x)}" y="{fmt(y)}" font-family="{family}" font-size="{fmt(size)}" '
            f'font-weight="{weight}" text-anchor="{anchor}" fill="{fill}"{st} {extra}>{s}</text>')


def g(body, transform=None, **kw):
    t = f' transform="{transform}"' if transform else ""
    a = attrs(**kw)
    return f"<g{t}{' ' + a if a else ''}>{body}</g>"


def star_pts(cx, cy, n, r1, r2, rot=-90):
    pts = []
    for i in range(2 * n):
        a = math.radians(rot + i * 180 / n)
        r = r1 if i % 2 == 0 else r2
        pts.append((round(cx + r * math.cos(a), 1), round(cy + r * math.sin(a), 1)))
    return pts


def sector(cx, cy, r, a0, a1):
    """Pie slice between angles a0..a1 in degrees, clockwise from the top."""
    def pt(a):
        t = math.radians(a - 90)
        return cx + r * math.cos(t), cy + r * math.sin(t)
    x0, y0 = pt(a0)
    x1, y1 = pt(a1)
    large = 1 if (a1 - a0) > 180 else 0
    return (f"M{fmt(cx)} {fmt(cy)} L{fmt(round(x0, 2))} {fmt(round(y0, 2))} "
            f"A{fmt(r)} {fmt(r)} 0 {large} 1 {fmt(round(x1, 2))} {fmt(round(y1, 2))} Z")


def polar(cx, cy, r, a):
    t = math.radians(a - 90)
    return round(cx + r * math.cos(t), 2), round(cy + r * math.sin(t), 2)
