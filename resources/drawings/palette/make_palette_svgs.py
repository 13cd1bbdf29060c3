#!/usr/bin/env python3
"""Writes the tool palette's SVG drawings (rest and pressed faces, pop-ups,
marks) into this folder. Run it after changing a glyph or a colour; the SVG
files it writes are what the build uses."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

FACE, EDGE, INK = "#f5f6f8", "#c3c9d3", "#3c4455"
ACCENT, ACCENT_EDGE, WHITE = "#2f7de1", "#1d5fb8", "#ffffff"

# Glyphs on a 32 x 32 grid, drawn with a round stroke of the ink colour.
# "F:" parts are filled with the ink instead of stroked.
GLYPHS = {
    "menu": ["M6 9h20", "M6 16h20", "M6 23h20"],
    "minimize": ["M5 7h22v15h-22z", "M10 27h12", "M16 11v7", "M12.5 15l3.5 3.5l3.5-3.5"],
    "minimize2": ["M8 6h16", "M16 10v13", "M10 17l6 6l6-6", "M6 27h20"],
    "board": ["M4 6h24v16h-24z", "M10 22l-3 7", "M22 22l3 7", "M8 12h9", "M8 16h13"],
    "move": ["F:M9 4l0 22l6-5l4 9l4-2l-4-9l8-1z"],
    "pen": ["M20 5l7 7l-15 15h-7v-7z", "M17 8l7 7", "M5 27h22"],
    "eraser": ["M4 21l11-11l11 11l-6 6h-10z", "M9 16l11 11", "M20 27h8"],
    "rotate": ["M25 16a9 9 0 1 1 -3-6.7", "F:M24 3l1 9l-9-1z"],
    "freeze": ["M16 4v24", "M5.6 10l20.8 12", "M5.6 22l20.8-12", "M13 6l3 3l3-3", "M13 26l3-3l3 3",
               "M5 14.5l4 1.5l-1 -4", "M27 17.5l-4 -1.5l1 4", "M5 17.5l4-1.5l-1 4", "M27 14.5l-4 1.5l1-4"],
    "photo": ["M4 10h6l2-4h8l2 4h6v16h-24z", "M16 13a5 5 0 1 0 0.01 0"],
    "zoomin": ["M14 5a9 9 0 1 0 0.01 0", "M20.5 20.5l7 7", "M10 14h8", "M14 10v8"],
    "zoomout": ["M14 5a9 9 0 1 0 0.01 0", "M20.5 20.5l7 7", "M10 14h8"],
    "autofit": ["M5 11v-6h6", "M21 5h6v6", "M27 21v6h-6", "M11 27h-6v-6", "M11 11h10v10h-10z"],
    "hide": ["M4 6h24v20h-24z", "M20 6v20", "M9 12l4 4l-4 4"],
    "expand": ["M4 6h24v20h-24z", "M20 6v20", "M15 12l-4 4l4 4"],
    "compare": ["M3 7h12v18h-12z", "M17 7h12v18h-12z", "M6 20l3-4l3 4", "M20 13h6", "M20 17h6"],
    "saveas": ["M5 5h17l5 5v17h-22z", "M10 5v7h11v-7", "M9 27v-9h14v9"],
    "help": ["M16 3a13 13 0 1 0 0.01 0", "M12 12.5a4 4 0 1 1 5.5 3.7c-1 .5-1.5 1.3-1.5 2.6v1",
             "F:M14.5 23h3v3h-3z"],
    "setup": ["M16 11a5 5 0 1 0 0.01 0",
              "M16 3v4", "M16 25v4", "M3 16h4", "M25 16h4", "M6.8 6.8l2.8 2.8", "M22.4 22.4l2.8 2.8",
              "M6.8 25.2l2.8-2.8", "M22.4 9.6l2.8-2.8", "M16 7a9 9 0 1 0 0.01 0"],
    "setup2": ["M5 8h22", "M5 16h22", "M5 24h22", "F:M9 5h4v6h-4z", "F:M19 13h4v6h-4z",
               "F:M12 21h4v6h-4z"],
    "toolbox": ["M4 11h24v16h-24z", "M12 11v-4h8v4", "M4 18h24", "M14 16h4v4h-4z"],
    "record": ["M4 6h24v17h-24z", "M11 28h10", "M16 23v5", "F:M16 10a4.5 4.5 0 1 0 0.01 0"],
    "exit": ["M10.5 8.5a10 10 0 1 0 11 0", "M16 4v11"],
    "scan": ["M4 11v-7h7", "M21 4h7v7", "M28 21v7h-7", "M11 28h-7v-7", "M4 16h24",
             "F:M9 8h5v5h-5z", "F:M18 19h5v5h-5z"],
    "spotlight": ["M16 9a7 7 0 1 0 0.01 0", "M16 2v3", "M16 27v3", "M2 16h3", "M27 16h3",
                  "M6 6l2 2", "M24 24l2 2", "M6 26l2-2", "M24 8l2-2"],
    "photodelay": ["M16 8a10 10 0 1 0 0.01 0", "M13 3h6", "M16 3v5", "M16 18v-6", "M16 18l4 3",
                   "M25 8l2 2"],
    "subcam": ["M3 9h18v14h-18z", "M21 14l8-5v14l-8-5"],
    "ocr": ["M4 10v-6h6", "M22 4h6v6", "M28 22v6h-6", "M10 28h-6v-6", "M10 10h12", "M16 10v13"],
    "feedback": ["M4 6h24v15h-13l-7 6v-6h-4z", "M9 12h14", "M9 16h9"],
    "about": ["M16 3a13 13 0 1 0 0.01 0", "M16 14v9", "F:M14.5 8h3v3h-3z"],
    "manual": ["M16 8c-3-2-7-3-12-3v20c5 0 9 1 12 3c3-2 7-3 12-3v-20c-5 0-9 1-12 3z", "M16 8v20"],
    "language": ["M16 3a13 13 0 1 0 0.01 0", "M3 16h26", "M16 3c-6 7-6 19 0 26", "M16 3c6 7 6 19 0 26"],
    "reset": ["M7 16a9 9 0 1 0 3-6.7", "F:M6 4l-1 9l9-1z"],
    "image": ["M4 6h24v20h-24z", "M4 22l8-8l6 6l4-4l6 6", "F:M20 10a2.5 2.5 0 1 0 0.01 0"],
    "text": ["M7 7h18", "M16 7v19", "M11 26h10"],
    "dynamic": ["M3 8h18v16h-18z", "M21 14l8-5v14l-8-5", "F:M9 12l6 4l-6 4z"],
    "folder": ["M4 8h9l3 3h12v15h-24z"],
    "format": ["M7 3h12l6 6v20h-18z", "M19 3v6h6"],
}


def glyph(name, x, y, size, colour, width=2.4):
    """The glyph scaled from its 32 grid into a size x size box at (x, y)."""
    s = size / 32.0
    parts = []
    for d in GLYPHS[name]:
        if d.startswith("F:"):
            parts.append(f'<path d="{d[2:]}" fill="{colour}" stroke="none"/>')
        else:
            parts.append(f'<path d="{d}" fill="none" stroke="{colour}" stroke-width="{width / s:.2f}" '
                         'stroke-linecap="round" stroke-linejoin="round"/>')
    return f'<g transform="translate({x:.2f} {y:.2f}) scale({s:.4f})">' + "".join(parts) + "</g>"


def svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">\n{body}\n</svg>\n')


def face(w, h, pressed, r=8, inset=1.5):
    fill, edge = (ACCENT, ACCENT_EDGE) if pressed else (FACE, EDGE)
    return (f'<rect x="{inset}" y="{inset}" width="{w - 2 * inset}" height="{h - 2 * inset}" rx="{r}" '
            f'fill="{fill}" stroke="{edge}" stroke-width="1"/>')


def write(name, text):
    with open(os.path.join(HERE, name + ".svg"), "w") as f:
        f.write(text)


def bar_button(name, g, w, h=65, sel_w=None):
    # The caption is a label at (0, 40) over the lower part.
    for pressed in (False, True):
        ww = sel_w if (pressed and sel_w) else w
        ink = WHITE if pressed else INK
        body = face(ww, h, pressed) + glyph(g, ww / 2 - 13, 8, 26, ink)
        write(name + ("Sel" if pressed else ""), svg(ww, h, body))


def entry(name, g, w=225, h=85):
    # The caption is a label at (65, 22), 144 x 38.
    for pressed in (False, True):
        ink = WHITE if pressed else INK
        body = face(w, h, pressed, r=10, inset=2) + glyph(g, 18, h / 2 - 16, 32, ink, 2.6)
        write(name + ("Sel" if pressed else ""), svg(w, h, body))


def main():
    for name, g in [("ImgMenu", "menu"), ("ImgMinilize", "minimize"), ("ImgMinilize2", "minimize2"),
                    ("ImgMove", "move"), ("ImgNote", "pen"), ("ImgEraser", "eraser"),
                    ("ImgRotation", "rotate"), ("ImgFrozen", "freeze"), ("ImgPhoto", "photo"),
                    ("ImgZoomIn", "zoomin"), ("ImgZoomOut", "zoomout"), ("ImgAutoFit", "autofit"),
                    ("ImgHide", "hide"), ("ImgExpand", "expand")]:
        bar_button(name, g, 70)
    bar_button("ImgBlackBoard", "board", 90)
    bar_button("ImgCompare", "compare", 105)
    bar_button("ImgSaveAs", "saveas", 104, sel_w=105)

    for name, g in [("ImgHelp", "help"), ("ImgSetup", "setup"), ("ImgSetup2", "setup2"),
                    ("ImgToolBox", "toolbox"), ("ImgRecord", "record"), ("ImgExit", "exit"),
                    ("ImgScan", "scan"), ("ImgSpotLight", "spotlight"), ("ImgPhotoDelay", "photodelay"),
                    ("ImgSubCam", "subcam"), ("ImgOcr", "ocr"), ("ImgFeedBack", "feedback"),
                    ("ImgAbout", "about"), ("ImgManual", "manual"), ("ImgCN", "language"),
                    ("ImgTC", "language"), ("ImgEN", "language")]:
        entry(name, g)

    # Arrows: the menu column's points down at the Menu button (centre x 35),
    # the side columns' point left at their entry.
    write("ImgMenuArrow", svg(225, 29, f'<path d="M22 3h26l-13 23z" fill="{FACE}" stroke="{EDGE}" '
                                       'stroke-width="1" stroke-linejoin="round"/>'))
    for name in ("ImgToolBoxArrow", "ImgHelpArrow", "ImgLanguageArrow"):
        write(name, svg(31, 85, f'<path d="M28 29v27l-24-13.5z" fill="{FACE}" stroke="{EDGE}" '
                                'stroke-width="1" stroke-linejoin="round"/>'))

    # Pen tool: widths on the left, the nine colours in a 3 x 3 grid.
    colours = ["#000001", "#ffffff", "#e60012", "#1d2088", "#006835", "#fff100", "#7e2e8e",
               "#28a7e1", "#796a55"]
    cells = [(87, 9), (137, 9), (184, 9), (87, 58), (137, 58), (184, 58), (87, 107), (137, 107),
             (184, 107)]
    body = face(240, 160, False, r=12, inset=1)
    body += f'<path d="M71 14v132" stroke="{EDGE}" stroke-width="1"/>'
    for (cx, cy), d in zip([(33, 31), (33, 80), (33, 129)], (4, 10, 20)):
        body += f'<circle cx="{cx}" cy="{cy}" r="{d / 2 + 0.5}" fill="{INK}"/>'
    for (x, y), c in zip(cells, colours):
        body += (f'<circle cx="{x + 23}" cy="{y + 23}" r="17" fill="{c}" stroke="#9aa3b1" '
                 'stroke-width="1"/>')
    write("ImgNoteTool", svg(240, 160, body))
    write("ImgPenColorMark", svg(18, 18, '<path d="M3.5 9.5l3.5 3.5l7.5-8" fill="none" stroke="#3c4455" '
                                         'stroke-width="4.5" stroke-linecap="round" stroke-linejoin="round"/>'
                                         '<path d="M3.5 9.5l3.5 3.5l7.5-8" fill="none" stroke="#ffffff" '
                                         'stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round"/>'))
    write("ImgPenWidthMark", svg(10, 9, f'<ellipse cx="5" cy="4.5" rx="4.3" ry="3.9" fill="{ACCENT}" '
                                        'stroke="#ffffff" stroke-width="1.2"/>'))

    # Eraser tool: two eraser sizes, then the slide-to-clear groove.
    body = face(291, 66, False, r=12, inset=1)
    body += glyph("eraser", 20, 19, 28, INK, 2.2)
    body += glyph("eraser", 74, 13, 40, INK, 2.4)
    body += f'<rect x="125" y="8" width="156" height="50" rx="9" fill="#e3e7ed" stroke="{EDGE}" stroke-width="1"/>'
    for i in range(3):
        x = 178 + i * 14
        body += (f'<path d="M{x} 25l8 8l-8 8" fill="none" stroke="#9aa3b1" stroke-width="2.5" '
                 'stroke-linecap="round" stroke-linejoin="round"/>')
    body += glyph("eraser", 250, 19, 26, "#c0392b", 2.2)
    write("ImgEraserTool", svg(291, 66, body))
    write("ImgEraserBtnFrame", svg(54, 54, f'<rect x="2" y="2" width="50" height="50" rx="8" fill="none" '
                                           f'stroke="{ACCENT}" stroke-width="3"/>'))
    body = (f'<rect x="2" y="4" width="32" height="46" rx="8" fill="{ACCENT}" stroke="{ACCENT_EDGE}" '
            'stroke-width="1"/>')
    for x in (10, 18):
        body += (f'<path d="M{x} 19l7 8l-7 8" fill="none" stroke="#ffffff" stroke-width="2.6" '
                 'stroke-linecap="round" stroke-linejoin="round"/>')
    write("ImgEraserSlider", svg(36, 54, body))

    # Setup panel and its small controls.
    write("ImgToolSetupBack", svg(350, 401, face(350, 401, False, r=14, inset=1) +
                                  f'<path d="M16 165h318M16 280h318M16 335h318" stroke="#dde1e7" stroke-width="1"/>'))
    write("ImgSlider", svg(19, 19, f'<circle cx="9.5" cy="9.5" r="8" fill="#ffffff" stroke="{ACCENT}" '
                                   'stroke-width="2.5"/>'))
    for pressed in (False, True):
        ink = WHITE if pressed else INK
        fill = ACCENT if pressed else FACE
        write("ImgResume" + ("Sel" if pressed else ""),
              svg(24, 24, f'<circle cx="12" cy="12" r="11" fill="{fill}" stroke="{EDGE}" stroke-width="1"/>' +
                  glyph("reset", 5, 5, 14, ink, 1.8)))
    for name, w, h in [("ImgToggle", 66, 30), ("ImgWide", 100, 30), ("ImgButton", 110, 35)]:
        for pressed in (False, True):
            write(name + ("Sel" if pressed else ""), svg(w, h, face(w, h, pressed, r=h / 2 - 1, inset=1)))
    for name, g in [("ImgModeImage", "image"), ("ImgModeText", "text"), ("ImgModeDynamic", "dynamic")]:
        for pressed in (False, True):
            ink = WHITE if pressed else INK
            write(name + ("Sel" if pressed else ""),
                  svg(66, 30, face(66, 30, pressed, r=14, inset=1) + glyph(g, 22, 4, 22, ink, 2.0)))

    # Quality panel.
    write("ImgBackQuality", svg(250, 66, face(250, 66, False, r=12, inset=1)))
    for name in ("ImgDynamic", "ImgStatic"):
        for pressed in (False, True):
            write(name + ("Sel" if pressed else ""), svg(116, 54, face(116, 54, pressed, r=10, inset=1)))

    # Countdown band, scan bar, hints, eraser shapes, logo.
    write("ImagePhotoDelayBack", svg(1920, 260, '<rect width="1920" height="260" fill="#141a24" '
                                     'fill-opacity="0.8"/><path d="M0 1h1920M0 259h1920" stroke="#2f7de1" '
                                     'stroke-width="2"/>'))
    write("ImageScanBar", svg(594, 8, '<defs><linearGradient id="g" x1="0" x2="1" y1="0" y2="0">'
                              '<stop offset="0" stop-color="#21d07a" stop-opacity="0.1"/>'
                              '<stop offset="0.5" stop-color="#21d07a"/>'
                              '<stop offset="1" stop-color="#21d07a" stop-opacity="0.1"/></linearGradient>'
                              '</defs><rect y="2" width="594" height="4" rx="2" fill="url(#g)"/>'
                              '<rect width="594" height="8" rx="4" fill="url(#g)" fill-opacity="0.35"/>'))
    write("ImgCompareSubMax", svg(95, 54, '<path d="M7 1h74a6 6 0 0 1 6 6v13l7 7l-7 7v13a6 6 0 0 1 -6 6h-74'
                                  'a6 6 0 0 1 -6-6v-40a6 6 0 0 1 6-6z" fill="#2b3240" fill-opacity="0.92"/>'))
    write("ImageSmallEraser", svg(55, 55, '<rect x="1.5" y="1.5" width="52" height="52" rx="6" fill="#ffffff" '
                                  'fill-opacity="0.85" stroke="#7a8494" stroke-width="2"/>'))
    write("ImageBigEraser", svg(73, 134, '<rect x="1.5" y="1.5" width="70" height="131" rx="8" fill="#ffffff" '
                                'fill-opacity="0.85" stroke="#7a8494" stroke-width="2"/>'))
    write("ImageLogo", svg(128, 37, f'<circle cx="18" cy="18.5" r="14" fill="none" stroke="{ACCENT}" '
                           'stroke-width="4"/><circle cx="18" cy="18.5" r="5" fill="#3c4455"/>'
                           f'<rect x="40" y="12" width="80" height="13" rx="6.5" fill="{INK}"/>'))


if __name__ == "__main__":
    main()
