#!/usr/bin/env python3
"""Writes the dev service's seed data: the JSON files beside this script.

The output is checked in; run this again after changing it and commit both.
Runs are deterministic (fixed seed, fixed anchor time), so an unchanged script
gives byte-identical files.

Timestamps are written relative to ANCHOR. The dev service moves every
timestamp forward by (start time - ANCHOR) when it loads the files, so the
newest seeded events are always a few minutes old.

"${SITE}", "${OBJECTS}" and "${DEMO_EMAIL}" inside strings are filled in by
the service at start (its own addresses and the demo account's e-mail).
Keys that begin with "_" are the service's bookkeeping and never go out.
"""

import datetime
import json
import os
import random
import unicodedata

ANCHOR = datetime.datetime(2025, 6, 2, 9, 30, 0, tzinfo=datetime.timezone.utc)
HERE = os.path.dirname(os.path.abspath(__file__))
rng = random.Random(20250602)


def iso(moment, millis=False):
    text = moment.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S")
    if millis:
        text += ".%03d" % (moment.microsecond // 1000)
    return text + "Z"


def ago(**delta):
    return ANCHOR - datetime.timedelta(**delta)


def ascii_fold(text):
    return unicodedata.normalize("NFKD", text).encode("ascii", "ignore").decode()


def emoji_name(code):
    return "emoji_u" + code.replace("-", "_") + ".png"


# --- account ---------------------------------------------------------------

ORGS = [
    {
        "id": "org_northwind",
        "name": "Northwind Labs",
        "profile_picture_url": "${OBJECTS}/avatars/northwind.png",
        "role": "owner",
        "projects": [
            {"id": "prj_nw_web", "name": "Northwind Web"},
            {"id": "prj_nw_mobile", "name": "Northwind Mobile"},
            {"id": "prj_nw_api", "name": "Public API"},
        ],
    },
    {
        "id": "org_atelier",
        "name": "Atelier Caron & Fils",
        "role": "member",
        "projects": [
            {"id": "prj_at_shop", "name": "Boutique en ligne"},
            {"id": "prj_at_pos", "name": "Caisse (point de vente)"},
        ],
    },
    {
        "id": "org_sandbox",
        "name": "Sandbox Co.",
        "profile_picture_url": "${OBJECTS}/avatars/sandbox.png",
        "role": "member",
        "projects": [],
    },
]

ACCOUNT = {
    "user": {
        "id": "usr_5c1e9a2f",
        "email": "${DEMO_EMAIL}",
        "name": "Dana Reyes",
        "locale": "en",
        "created_at": iso(ago(days=412)),
        "organizations": ORGS,
    }
}

# --- end users ---------------------------------------------------------------

FIRST = ["Léa", "Marcus", "Priya", "Tomás", "Yuki", "Amara", "Noah", "Sofia", "Ibrahim",
         "Chloé", "Mateo", "Hana", "Oliver", "Zeynep", "Lucas", "Mai", "Aarav", "Elena",
         "Kwame", "Nora", "Diego", "Ingrid", "Minh", "Fatima", "Jonas", "Camille"]
LAST = ["Martin", "Okafor", "Sharma", "García", "Tanaka", "Nguyen", "Schmidt", "Rossi",
        "Haddad", "Dubois", "López", "Kim", "Brown", "Yılmaz", "Silva", "Tran", "Patel",
        "Ivanova", "Mensah", "Berg", "Fernández", "Larsen", "Pham", "Khan", "Weber", "Moreau"]
COUNTRIES = ["US", "FR", "DE", "GB", "VN", "ES", "BR", "IN", "JP", "CA", "NL", "SE", "NG", "MX"]
PLANS = ["free", "starter", "pro", "business"]


def make_user(index, project_prefix):
    first, last = FIRST[index % len(FIRST)], LAST[(index * 7) % len(LAST)]
    created = ago(days=rng.randint(20, 400), minutes=rng.randint(0, 1440))
    user = {}
    # Most users carry the service's uuid; some were imported before it existed.
    user["id"] = "cus_%s_%04d" % (project_prefix, 1000 + index)
    if index % 6 != 5:
        user["uuid"] = "%08x-%04x-4%03x-%04x-%012x" % (
            rng.getrandbits(32), rng.getrandbits(16), rng.getrandbits(12),
            0x8000 | rng.getrandbits(14), rng.getrandbits(48))
    if index % 5 == 3:
        pass  # no display name: shown by id
    elif index % 11 == 7:
        user["display_as"] = ""
    else:
        user["display_as"] = "%s %s" % (first, last)
    user["created_at"] = iso(created)
    user["updated_at"] = iso(created + datetime.timedelta(days=rng.randint(0, 19),
                                                          minutes=rng.randint(1, 600)))
    if index % 9 != 4:
        user["country_code"] = COUNTRIES[index % len(COUNTRIES)]
    plan = PLANS[index % len(PLANS)]
    meta = {
        "email": ascii_fold("%s.%s@example.com" % (first.lower(), last.lower())),
        "plan": plan,
        "seats": 1 + (index * 3) % 25,
        "mrr": [0.0, 19.0, 49.5, 2.0, 129.99][index % 5],
        "trial": index % 4 == 0,
        "tags": [["beta"], ["beta", "newsletter"], [], ["enterprise", "sso"]][index % 4],
        "address": {"city": ["Lyon", "Austin", "Hanoi", "Berlin", "Osaka"][index % 5],
                    "postal_code": "%05d" % (10000 + index * 37)},
        "referrer": None if index % 3 == 0 else "https://news.example.org/item?id=%d" % (4100 + index),
    }
    if index % 8 == 6:
        user["metadata"] = []  # an importer once sent a list here
    elif index % 10 != 9:
        user["metadata"] = meta
    return user


END_USERS = {"prj_nw_web": [make_user(i, "web") for i in range(46)],
             "prj_nw_mobile": [make_user(i + 100, "mob") for i in range(18)],
             "prj_nw_api": [make_user(i + 200, "api") for i in range(7)],
             "prj_at_shop": [make_user(i + 300, "bout") for i in range(15)],
             "prj_at_pos": []}
# A customer whose own identifier is a number.
END_USERS["prj_nw_web"].append({
    "id": 42,
    "display_as": "Ada (legacy id)",
    "created_at": iso(ago(days=800)),
    "updated_at": iso(ago(days=2, hours=3)),
    "country_code": "GB",
    "metadata": {"plan": "pro", "seats": 3, "note": None},
})
# A customer with nothing but an identifier.
END_USERS["prj_nw_web"].append({"id": "cus_web_bare"})

# --- events ------------------------------------------------------------------

BELL = "1f514"
STREAM_STYLE = {
    "sign ups & trials": [("1f389", "#FFF4D6"), ("1f44b", "#E8F4FF"), ("2728", "#F3E8FF")],
    "checkout": [("1f6d2", "#E6F7EE"), ("1f4b3", "#EAF2FF"), ("1f4b0", "#FFF6D9")],
    "errors": [("1f6a8", "#FFE4E6"), ("26a0", "#FFF1D6"), ("1f41b", "#FDE8E8")],
    "deploys": [("1f680", "#E8EEFF"), ("1f527", "#EEF2F4")],
    "feedback": [("1f4ac", "#EAF6FF"), ("2b50", "#FFF8DB"), ("1f4f8", "#F1ECFF")],
    "billing/invoices": [("1f9fe", "#F0F7EC"), ("1f4b6", "#EEF7FF")],
    "app opens": [("1f4f1", "#E9F3FF"), ("1f514", "#EEF2F4")],
    "crashes": [("1f4a5", "#FFE9E2"), ("1f6a8", "#FFE4E6")],
    "api keys": [("1f511", "#FFF7E0"), ("1f512", "#EEF2F4")],
    "rate limits": [("23f1", "#FFF0E0"), ("1f6a6", "#FFE8E8")],
    "commandes": [("1f6cd", "#FFF1F5"), ("1f4e6", "#F2ECE4")],
    "retours": [("21a9", "#EEF2F4"), ("1f4e6", "#F2ECE4")],
}

TITLES = {
    "sign ups & trials": ["New sign up", "Trial started", "Trial converted to paid",
                          "Team invite accepted", "Trial ending in 3 days"],
    "checkout": ["Cart created", "Checkout started", "Payment succeeded", "Payment failed",
                 "Coupon applied"],
    "errors": ["Unhandled exception in /api/orders", "Timeout calling payments",
               "TypeError: cannot read properties of undefined", "Webhook delivery failed"],
    "deploys": ["Deployed web@%s", "Rolled back web@%s", "Migration finished"],
    "feedback": ["New feedback with screenshot", "NPS response", "Bug report"],
    "billing/invoices": ["Invoice paid", "Invoice overdue", "Refund issued"],
    "app opens": ["App opened", "Push permission granted", "Deep link opened"],
    "crashes": ["Crash on launch (iOS 17.4)", "ANR in CheckoutActivity"],
    "api keys": ["API key created", "API key revoked"],
    "rate limits": ["Rate limit reached", "Burst quota exceeded"],
    "commandes": ["Nouvelle commande", "Commande expédiée", "Paiement refusé"],
    "retours": ["Retour demandé", "Remboursement effectué"],
}

CONTENT = [
    None,
    "**{user}** just signed up from the pricing page.",
    "Plan: *{plan}* · seats: `{seats}`\n\nSee the [customer timeline](${SITE}/en/my/home).",
    "### What happened\n\nThe request to `POST /v2/charges` took **31.2 s** and was aborted.\n\n"
    "- region: eu-west-1\n- attempt: 3 of 3\n- trace: `9f1c…e07a`\n\n"
    "> Retries are disabled for idempotency-key collisions.\n\n"
    "Runbook: [payments timeouts](${SITE}/en/docs#payments-timeouts)",
    "```\nTypeError: Cannot read properties of undefined (reading 'total')\n"
    "    at renderSummary (summary.js:88:17)\n    at Checkout (checkout.js:212:9)\n```",
    "1. Opened settings\n2. Changed the billing address\n3. Saved — *nothing happened*\n\n"
    "_\"I tried three times, then gave up.\"_",
    "Order total **€84.90** — 3 items, shipped to Lyon 🇫🇷",
    "| Step | Time |\n|---|---|\n| cart | 0:00 |\n| address | 0:41 |\n| payment | 1:12 |",
]


def make_metadata(index, stream):
    kind = index % 7
    if kind == 0:
        return {}
    if kind == 1:
        return {"plan": PLANS[index % 4], "seats": 1 + index % 9, "amount": 2.0,
                "currency": "EUR", "first_purchase": index % 2 == 0, "coupon": None}
    if kind == 2:
        return {"path": "/checkout/payment", "duration_ms": 120 + index * 13 % 900,
                "ratio": round(0.1 + (index % 17) / 20, 3), "retried": False,
                "tags": ["web", "eu"], "context": {"browser": "Firefox 126", "os": "Linux"}}
    if kind == 3:
        return {"version": "2.%d.%d" % (index % 9, index % 4), "commit": "%07x" % (index * 2654435761 % 0xFFFFFFF),
                "build": index, "canary": index % 3 == 0}
    if kind == 4:
        return {"score": index % 11, "comment": "Love the new dashboard, but exports are slow.",
                "nested": {"a": [1, 2.5, None, True, "x"], "b": {"deep": {"deeper": "yes"}}}}
    if kind == 5:
        return ["legacy", "payload"]  # kept as the producer sent it; not a key/value map
    return {"amount": 49, "amount_float": 49.0, "discount": 0.15, "note": None,
            "items": [{"sku": "NW-%03d" % (index % 250), "qty": 1 + index % 3}]}


PROJECT_STREAMS = {
    "prj_nw_web": [("sign ups & trials", 340), ("checkout", 120), ("errors", 64),
                   ("deploys", 24), ("feedback", 30), ("billing/invoices", 28)],
    "prj_nw_mobile": [("app opens", 55), ("crashes", 18), ("sign ups & trials", 22)],
    "prj_nw_api": [("api keys", 21), ("rate limits", 17)],
    "prj_at_shop": [("commandes", 48), ("retours", 12)],
    "prj_at_pos": [],
}

event_counter = [0]


def next_event_id():
    event_counter[0] += 1
    return "evt_%06d" % event_counter[0]


def image_key(event_id, image_id, width, height, ext):
    return "event-images/%s/%s-%dx%d.%s" % (event_id, image_id, width, height, ext)


def make_images(event_id, index):
    """Pictures of a feedback event; every state the client draws appears."""
    variants = [
        [("ready", 1600, 1000)],
        [("ready", 1280, 800), ("ready", 720, 1280)],
        [("ready", 1024, 768), ("pending", 1280, 720), ("ready", 800, 800)],
        [("failed", "too_large"), ("failed", "bad_format"), ("failed", "unreachable"),
         ("failed", "quota_exceeded"), ("ready", 1920, 1080)],
        [("ready_webp_only", 960, 640)],
        [("ready_missing_object",), ("ready", 640, 480)],
        [("pending_then_failed",)],
    ]
    images = []
    for position, variant in enumerate(variants[index % len(variants)]):
        image_id = "img_%s_%d" % (event_id[4:], position)
        image = {"id": image_id, "position": position}
        status = variant[0]
        if status == "ready":
            _, width, height = variant
            image["status"] = "ready"
            image["key_jpg"] = image_key(event_id, image_id, width, height, "jpg")
            image["key_webp"] = image_key(event_id, image_id, width // 3, height // 3, "webp")
        elif status == "ready_webp_only":
            _, width, height = variant
            image["status"] = "ready"
            image["key_webp"] = image_key(event_id, image_id, width, height, "webp")
        elif status == "ready_missing_object":
            image["status"] = "ready"
            image["key_jpg"] = "event-images/%s/%s-purged.jpg" % (event_id, image_id)
        elif status == "pending":
            _, width, height = variant
            image["status"] = "pending"
            image["_later"] = {"after_seconds": 25, "status": "ready",
                               "key_jpg": image_key(event_id, image_id, width, height, "jpg"),
                               "key_webp": image_key(event_id, image_id, width // 3, height // 3,
                                                     "webp")}
        elif status == "pending_then_failed":
            image["status"] = "pending"
            image["_later"] = {"after_seconds": 40, "status": "failed",
                               "error_code": "unreachable"}
        else:
            image["status"] = "failed"
            image["error_code"] = variant[1]
        images.append(image)
    return images


CHAIN_FLOWS = {
    "prj_nw_web": [("sign ups & trials", "New sign up", "1f44b"),
                   ("checkout", "Checkout started", "1f6d2"),
                   ("checkout", "Payment succeeded", "1f4b3"),
                   ("sign ups & trials", "Trial converted to paid", "1f389")],
    "prj_at_shop": [("commandes", "Nouvelle commande", "1f6cd"),
                    ("commandes", "Commande expédiée", "1f4e6"),
                    ("retours", "Retour demandé", "21a9")],
}


def user_fields(event, user, index):
    if user is None:
        return
    event["user_id"] = user["id"]
    if "uuid" in user:
        event["user_uuid"] = user["uuid"]
    # The service copies the name onto some events only; the client asks for the rest.
    if user.get("display_as") and index % 3 == 0:
        event["user_display_as"] = user["display_as"]


def make_event(project, stream, index, moment, users, title=None, code=None):
    event_id = next_event_id()
    styles = STREAM_STYLE[stream]
    if code is None:
        code, bg = styles[index % len(styles)]
    else:
        bg = styles[0][1]
    if title is None:
        title = TITLES[stream][index % len(TITLES[stream])]
        if "%s" in title:
            title = title % ("1.%d.%d" % (40 + index // 10, index % 10))
    user = users[index % len(users)] if users and index % 4 != 3 else None
    plan = user.get("metadata", {}).get("plan", "free") if user and isinstance(
        user.get("metadata"), dict) else "free"
    name = (user or {}).get("display_as") or str((user or {}).get("id", "Someone"))
    content = CONTENT[index % len(CONTENT)]
    if content is not None:
        content = content.replace("{user}", name).replace("{plan}", plan).replace(
            "{seats}", str(1 + index % 9))

    event = {"id": event_id}
    # Older producers used other key names; the client reads both.
    if index % 53 == 17:
        event["event_name"] = title
    else:
        event["title"] = title
    event["stream"] = stream
    if content is not None:
        event["body" if index % 41 == 9 else "content"] = content
    if index % 29 != 13:
        event["emoji"] = code
        event["icon_image"] = emoji_name(code)
        if index % 23 == 5:
            event["icon_bg"] = "#80" + bg[1:]  # translucent badge
        elif index % 19 != 4:
            event["icon_bg"] = bg
    if index % 3 != 2:
        event["notify"] = True if index % 3 == 0 else 1
    user_fields(event, user, index)
    event["created_at" if index % 47 == 21 else "ts"] = iso(moment, millis=index % 5 == 0)
    metadata = make_metadata(index, stream)
    event["metadata"] = metadata
    if stream == "feedback" and index % 2 == 0:
        images = make_images(event_id, index // 2)
        event["image_count"] = len(images)
        event["event_images"] = images
    return event


def build_events():
    projects = {}
    for project, streams in PROJECT_STREAMS.items():
        users = [u for u in END_USERS[project] if isinstance(u.get("id"), str)]
        events = []
        for stream, count in streams:
            # The newest event of the busiest stream is a few minutes old; older ones
            # spread over about five weeks, denser towards now.
            for index in range(count):
                minutes = 3 + int((index / max(count, 1)) ** 1.6 * 50000) + rng.randint(0, 40)
                events.append(make_event(project, stream, index, ago(minutes=minutes), users))
        # The customer with the numeric id has a few events of their own.
        if project == "prj_nw_web":
            ada = END_USERS[project][-2]
            for step, index in enumerate((1000, 1001, 1002, 1004)):
                events.append(make_event(project, "checkout", index, ago(hours=5 + step * 30),
                                         [ada]))
        flows = CHAIN_FLOWS.get(project)
        if flows:
            for chain_index in range(12 if project == "prj_nw_web" else 5):
                user = users[(chain_index * 5) % len(users)]
                start = ago(hours=2 + chain_index * 37, minutes=rng.randint(0, 59))
                # Some flows stop half-way: the last event then has only a predecessor.
                steps = flows if chain_index % 3 else flows[:2]
                for step, (stream, title, code) in enumerate(steps):
                    moment = start + datetime.timedelta(minutes=step * 4 + rng.randint(0, 3))
                    event = make_event(project, stream, 500 + chain_index * 7 + step, moment,
                                       None, title=title, code=code)
                    user_fields(event, user, 0)
                    event["_chain"] = "chn_%s_%02d" % (project[4:], chain_index)
                    events.append(event)
        events.sort(key=lambda e: e.get("ts") or e.get("created_at"), reverse=True)
        projects[project] = events
    return {"anchor": iso(ANCHOR), "projects": projects}


# --- dashboards, charts, metrics ---------------------------------------------

COUNTRY_NAMES = {"US": "United States", "FR": "France", "DE": "Germany", "GB": "United Kingdom",
                 "VN": "Vietnam", "ES": "Spain", "BR": "Brazil", "IN": "India", "JP": "Japan",
                 "CA": "Canada", "NL": "Netherlands", "SE": "Sweden", "NG": "Nigeria",
                 "MX": "Mexico", "AU": "Australia", "IT": "Italy", "PL": "Poland",
                 "KR": "South Korea", "AR": "Argentina", "ZA": "South Africa"}


def country_rows(total, count):
    codes = list(COUNTRY_NAMES)[:count]
    weights = sorted((rng.random() ** 2 for _ in codes), reverse=True)
    scale = total / sum(weights)
    top, world = [], []
    for code, weight in zip(codes, weights):
        users = max(1, int(weight * scale))
        online = max(0, int(users * rng.uniform(0.002, 0.02)))
        top.append({"country_code": code, "country": COUNTRY_NAMES[code], "users": users})
        world.append({"country_code": code, "users": users, "online": online})
    return top[:8], world


ONBOARDING_WEB = {
    "completedSteps": 2,
    "totalSteps": 4,
    "setupSteps": [
        {"complete": True, "type": "project_id", "title": "Copy your project ID",
         "description": "Paste it into the SDK configuration of your product.",
         "icon": "hash-01"},
        {"complete": False, "type": "action", "title": "Create an access token",
         "description": "Tokens let your servers send events on behalf of this project.",
         "actionLabel": "Create token", "icon": "settings-01", "route": "studio_tokens_new"},
    ],
    "milestoneSteps": [
        {"complete": True, "type": "action", "title": "Send your first event",
         "description": "Events appear in the feed within a second.", "icon": "list",
         "actionLabel": "See how", "route": "site_docs", "routeFragment": "first-event"},
        {"complete": False, "title": "Install the SDK",
         "description": "Available for JavaScript, Swift, Kotlin and Python.",
         "actionLabel": "Read the guide", "icon": "info-square", "route": "site_docs",
         "routeFragment": "install"},
    ],
}

ONBOARDING_SHOP = {
    "completedSteps": 0,
    "totalSteps": 3,
    "setupSteps": [
        {"type": "project_id", "title": "Copy your project ID", "icon": "hash-01"},
        {"type": "action", "title": "Visit the website", "actionLabel": "Open",
         "icon": "link-external-01", "route": "homepage"},
    ],
    "milestoneSteps": [],
}


def build_dashboards():
    web_top, web_world = country_rows(18432, 20)
    mob_top, mob_world = country_rows(5210, 12)
    shop_top, shop_world = country_rows(913, 6)
    web_widgets = [
        {"id": "wdg_01", "type": "online_users", "position": 0, "width": 1},
        {"id": "wdg_02", "type": "metric", "position": 1, "width": 1, "metric_id": "met_mrr"},
        {"id": "wdg_03", "type": "metric", "position": 2, "width": 1, "metric_id": "met_conv"},
        {"id": "wdg_04", "type": "events_7d", "position": 3, "width": 2},
        {"id": "wdg_05", "type": "top_countries", "position": 4, "width": 1},
        {"id": "wdg_06", "type": "world_map", "position": 5, "width": 3},
        {"id": "wdg_07", "type": "chart", "position": 6, "width": 2,
         "chart_id": "cht_signups_daily", "chart_name": "Sign ups per day"},
        {"id": "wdg_08", "type": "chart", "position": 7, "width": 1,
         "chart_id": "cht_checkout_funnel", "chart_name": "Checkout funnel"},
        {"id": "wdg_09", "type": "chart", "position": 8, "width": 3,
         "chart_id": "cht_revenue_monthly", "chart_name": "Revenue by month"},
        {"id": "wdg_10", "type": "chart", "position": 9, "width": 1,
         "chart_id": "cht_plans", "chart_name": "Plans"},
        {"id": "wdg_11", "type": "metric", "position": 9, "width": 2, "metric_id": "met_removed"},
        {"id": "wdg_12", "type": "chart", "position": 10, "width": 2, "chart_name": "Unsaved chart"},
        {"id": "wdg_13", "type": "chart", "position": 11, "width": 2,
         "chart_id": "cht_deleted", "chart_name": "Deleted chart"},
        {"id": "wdg_14", "type": "retention_cohorts", "position": 12, "width": 2},
        {"id": "wdg_15", "type": "chart", "position": 13, "chart_id": "cht_latency",
         "chart_name": "API latency (p50 / p95)"},
        {"id": "wdg_16", "type": "metric", "position": 14, "width": 1, "metric_id": "met_nps"},
    ]
    return {"projects": {
        "prj_nw_web": {"widgets": web_widgets, "stats": {
            "online_users": 37, "top_countries": web_top, "world_map": web_world,
            "guide_hidden": False, "onboarding": ONBOARDING_WEB}},
        "prj_nw_mobile": {"widgets": [
            {"id": "wdg_21", "type": "world_map", "position": 0, "width": 2},
            {"id": "wdg_22", "type": "online_users", "position": 1, "width": 2},
            {"id": "wdg_23", "type": "metric", "position": 2, "width": 2, "metric_id": "met_crash_free"},
            {"id": "wdg_24", "type": "events_7d", "position": 3, "width": 3},
            {"id": "wdg_25", "type": "top_countries", "position": 4, "width": 2},
        ], "stats": {"online_users": "12", "top_countries": mob_top, "world_map": mob_world,
                     "guide_hidden": True}},
        "prj_nw_api": {"widgets": [
            {"id": "wdg_31", "type": "events_7d", "position": 0, "width": 3},
            {"id": "wdg_32", "type": "chart", "position": 1, "width": 3,
             "chart_id": "cht_api_calls", "chart_name": "Calls per endpoint"},
        ], "stats": {"online_users": None, "top_countries": [], "world_map": [],
                     "guide_hidden": False}},
        "prj_at_shop": {"widgets": [
            {"id": "wdg_41", "type": "metric", "position": 0, "width": 1, "metric_id": "met_ca"},
            {"id": "wdg_42", "type": "metric", "position": 1, "width": 1, "metric_id": "met_panier"},
            {"id": "wdg_43", "type": "online_users", "position": 2, "width": 1},
            {"id": "wdg_44", "type": "top_countries", "position": 3, "width": 3},
        ], "stats": {"online_users": 4, "top_countries": shop_top, "world_map": shop_world,
                     "guide_hidden": False, "onboarding": ONBOARDING_SHOP}},
        "prj_at_pos": {"widgets": [], "stats": {"guide_hidden": False}},
    }}


def days_labels(count):
    return [(ANCHOR - datetime.timedelta(days=count - 1 - i)).strftime("%b %d") for i in range(count)]


def build_charts():
    return {"charts": {
        "cht_signups_daily": {"project_id": "prj_nw_web", "data": {
            "id": "cht_signups_daily", "name": "Sign ups per day", "type": "line",
            "labels": days_labels(14),
            "datasets": [{"label": "Sign ups", "data": [rng.randint(18, 60) for _ in range(14)]},
                         {"label": "Trials", "data": [rng.randint(4, 20) for _ in range(14)]}]}},
        "cht_checkout_funnel": {"project_id": "prj_nw_web", "data": {
            "id": "cht_checkout_funnel", "name": "Checkout funnel", "type": "funnel",
            "labels": ["Cart created", "Checkout started", "Payment submitted", "Paid"],
            "datasets": [{"label": "Sessions", "data": [4210, 2630, 1490, 1312]}]}},
        "cht_revenue_monthly": {"project_id": "prj_nw_web", "data": {
            "id": "cht_revenue_monthly", "name": "Revenue by month", "type": "bar",
            "unit": "EUR",
            "labels": ["Jan", "Feb", "Mar", "Apr", "May", "Jun"],
            "datasets": [{"label": "New", "data": [4120.5, 5230.0, 4980.25, 6110.0, 7025.75, 1830.0]},
                         {"label": "Expansion", "data": [820, 1105, 990, 1430, 1512, 402]}]}},
        "cht_plans": {"project_id": "prj_nw_web", "data": {
            "id": "cht_plans", "name": "Plans", "type": "doughnut",
            "labels": ["Free", "Starter", "Pro", "Business"],
            "datasets": [{"label": "Accounts", "data": [1840, 612, 305, 41]}]}},
        "cht_latency": {"project_id": "prj_nw_web", "data": {
            "id": "cht_latency", "name": "API latency (p50 / p95)", "type": "line", "unit": "ms",
            "labels": days_labels(7),
            "datasets": [{"label": "p50", "data": [82, 79, 91, 85, 77, 80, 84]},
                         {"label": "p95", "data": [310, 295, 402, 350, 288, 301, 320]}]}},
        "cht_api_calls": {"project_id": "prj_nw_api", "data": {
            "id": "cht_api_calls", "name": "Calls per endpoint", "type": "bar",
            "labels": ["/v1/events", "/v1/metrics", "/v1/users", "/v1/charts"],
            "datasets": [{"label": "Calls (24 h)", "data": [182340, 40211, 12873, 3120]}]}},
    }}


def build_metrics():
    def updated(**delta):
        return iso(ago(**delta))

    return {"projects": {
        "prj_nw_web": [
            {"id": "met_mrr", "title": "Monthly recurring revenue", "value": 48210.5,
             "value_type": "currency", "currency": "EUR", "emoji_image": emoji_name("1f4b0"),
             "emoji_bg": "#FFF6D9", "updated_at": updated(minutes=12)},
            {"metric_id": "met_conv", "name": "Trial conversion", "value": 12.5,
             "value_type": "percent", "icon_image": emoji_name("1f4c8"), "icon_bg": "#E6F7EE",
             "updated_at": updated(hours=3)},
            {"id": "met_accounts", "title": "Active accounts", "value": 2798, "unit": "accounts",
             "emoji_image": emoji_name("1f465"), "updated_at": updated(days=1, hours=2)},
            {"id": "met_health", "title": "Service health", "value": 3, "value_type": "text",
             "display_value": "Degraded", "emoji_image": emoji_name("1fa7a"),
             "emoji_bg": "#FFE4E6", "updated_at": updated(minutes=1)},
            {"id": "met_status", "title": "Status page", "value": "All systems normal",
             "value_type": "text", "emoji_image": emoji_name("2705")},
            {"id": "met_arpu", "title": "Average revenue per user", "value": 17,
             "value_type": "currency", "updated_at": updated(days=9)},
            {"id": "met_churn", "title": "Churn (30 days)", "value": 2.0, "value_type": "percent",
             "emoji_image": emoji_name("1f4c9"), "emoji_bg": "80FFE4B5",
             "updated_at": "not a date"},
            {"id": "met_nps", "title": "NPS", "value": "+41", "emoji_image": emoji_name("2b50"),
             "emoji_bg": "#FFF8DB", "updated_at": updated(days=40)},
            {"id": "met_pending", "title": "Backfill progress", "value": None,
             "value_type": "percent"},
            {"id": "met_ratio", "title": "Paid / free ratio", "value": 0.166,
             "value_type": "ratio"},
        ],
        "prj_nw_mobile": [
            {"id": "met_crash_free", "title": "Crash-free sessions", "value": 99.2,
             "value_type": "percent", "emoji_image": emoji_name("1f4f1"), "emoji_bg": "#E9F3FF",
             "updated_at": updated(minutes=40)},
            {"id": "met_dau", "title": "Daily active users", "value": 5210,
             "emoji_image": emoji_name("1f465"), "updated_at": updated(hours=1)},
        ],
        "prj_nw_api": [],
        "prj_at_shop": [
            {"id": "met_ca", "title": "Chiffre d'affaires (mois)", "value": 12840,
             "value_type": "currency", "currency": "€", "emoji_image": emoji_name("1f4b6"),
             "emoji_bg": "#EEF7FF", "updated_at": updated(hours=6)},
            {"id": "met_panier", "title": "Panier moyen", "value": 64.2, "value_type": "currency",
             "currency": "EUR", "emoji_image": emoji_name("1f6cd")},
        ],
        "prj_at_pos": [],
    }}


# --- preferences, demo feed, release ----------------------------------------

PREFERENCES = {
    "opted_out_project_ids": ["prj_at_pos"],
    "opted_out_streams": [{"project_id": "prj_nw_web", "stream": "deploys"},
                          {"project_id": "prj_nw_mobile", "stream": "app opens"}],
}

DEMO = {"templates": [
    {"project_id": "prj_nw_web", "stream": "sign ups & trials", "title": "New sign up",
     "body": "{user} created an account", "content": "**{user}** signed up from the pricing page.",
     "emoji": "1f44b", "icon_bg": "#E8F4FF",
     "metadata": {"plan": "free", "source": "pricing", "seats": 1, "score": 2.0}},
    {"project_id": "prj_nw_web", "stream": "checkout", "title": "Payment succeeded",
     "body": "€49.00 from {user}", "content": "Paid **€49.00** for *Pro* (monthly).",
     "emoji": "1f4b3", "icon_bg": "#EAF2FF",
     "metadata": {"amount": 49.0, "currency": "EUR", "first_purchase": True, "coupon": None}},
    {"project_id": "prj_nw_web", "stream": "errors", "title": "Timeout calling payments",
     "body": "POST /v2/charges took 31.2 s",
     "content": "The request to `POST /v2/charges` was aborted after **31.2 s**.",
     "emoji": "1f6a8", "icon_bg": "#FFE4E6",
     "metadata": {"region": "eu-west-1", "attempt": 3, "retried": False}},
    {"project_id": "prj_nw_web", "stream": "feedback", "title": "New feedback with screenshot",
     "body": "\"The export button does nothing\"",
     "content": "> The export button does nothing on Firefox.\n\nScreenshots attached.",
     "emoji": "1f4f8", "icon_bg": "#F1ECFF", "pictures": [[1440, 900], [900, 1200]],
     "metadata": {"browser": "Firefox 126", "tags": ["export", "bug"]}},
    {"project_id": "prj_nw_web", "stream": "sign ups & trials", "title": "Trial converted to paid",
     "body": "{user} upgraded to Pro", "content": None, "emoji": "1f389", "icon_bg": "#FFF4D6",
     "metadata": {"plan": "pro", "seats": 5}},
    {"project_id": "prj_nw_mobile", "stream": "crashes", "title": "Crash on launch (iOS 17.4)",
     "body": "3 devices in the last minute", "content": "```\nEXC_BAD_ACCESS in AppDelegate.swift:41\n```",
     "emoji": "1f4a5", "icon_bg": "#FFE9E2", "metadata": {"os": "iOS 17.4", "devices": 3}},
    {"project_id": "prj_nw_web", "stream": "deploys", "title": "Deployed web@1.52.0",
     "body": "by ci-bot", "content": "Changelog: [1.52.0](${SITE}/en/docs#changelog)",
     "emoji": "1f680", "icon_bg": "#E8EEFF", "metadata": {"version": "1.52.0", "canary": False}},
    {"project_id": "prj_at_shop", "stream": "commandes", "title": "Nouvelle commande",
     "body": "84,90 € — 3 articles", "content": "Commande **#A-2291** : 3 articles, livraison à Lyon.",
     "emoji": "1f6cd", "icon_bg": "#FFF1F5", "metadata": {"total": 84.9, "articles": 3}},
    {"project_id": "prj_nw_web", "stream": "billing/invoices", "title": "Invoice paid",
     "body": "INV-2025-0612 · €129.99", "content": None, "emoji": "1f9fe", "icon_bg": None,
     "metadata": {"invoice": "INV-2025-0612", "amount": 129.99}},
]}

RELEASE = {
    "linux_url": "${SITE}/download?platform=linux",
    "notes": "## What's new\n\n- Faster event list with thousands of rows\n"
             "- Stream names may now contain `/`\n- Fixed: notifications could show the wrong "
             "project after switching\n\nFull changelog on [the website](${SITE}/en/docs#changelog).",
}


def write(name, data):
    path = os.path.join(HERE, name)
    with open(path, "w", encoding="utf-8") as out:
        json.dump(data, out, ensure_ascii=False, indent=1)
        out.write("\n")


def main():
    events = build_events()
    write("account.json", ACCOUNT)
    write("end_users.json", {"projects": END_USERS})
    write("events.json", events)
    write("dashboards.json", build_dashboards())
    write("charts.json", build_charts())
    write("metrics.json", build_metrics())
    write("preferences.json", PREFERENCES)
    write("demo.json", DEMO)
    write("release.json", RELEASE)


if __name__ == "__main__":
    main()
