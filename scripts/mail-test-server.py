#!/usr/bin/python3
# The tests' SMTP server (python3-aiosmtpd), on loopback only, delivering
# every accepted message into one Maildir that Dovecot serves:
#   SMTP port        plain, STARTTLS offered, AUTH only after STARTTLS
#   submission port  STARTTLS required before anything else, AUTH required
#   SMTPS port       TLS from the first byte, AUTH required
# Usage: mail-test-server.py MAILDIR CERT KEY USER PASSWORD_FILE SMTP SUBMISSION SMTPS
import signal
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.handlers import Mailbox
from aiosmtpd.smtp import AuthResult, LoginPassword

maildir, cert, key, user, password_file = sys.argv[1:6]
smtp_port, submission_port, smtps_port = (int(p) for p in sys.argv[6:9])
with open(password_file) as f:
    password = f.read().strip()


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user
          and auth_data.password.decode() == password)
    # handled=False: the server itself answers 535 to a refused log-in
    return AuthResult(success=ok, handled=False)


def context():
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
    return ctx


handler = Mailbox(maildir)
common = dict(hostname="127.0.0.1", authenticator=authenticator, server_hostname="localhost",
              data_size_limit=64 * 1024 * 1024)
servers = [
    Controller(handler, port=smtp_port, tls_context=context(), **common),
    Controller(handler, port=submission_port, tls_context=context(), require_starttls=True,
               auth_required=True, **common),
    Controller(handler, port=smtps_port, ssl_context=context(), auth_required=True,
               auth_require_tls=False, **common),
]
for s in servers:
    s.start()
print("ready", flush=True)
done = threading.Event()
signal.signal(signal.SIGTERM, lambda *a: done.set())
signal.signal(signal.SIGINT, lambda *a: done.set())
done.wait()
for s in servers:
    s.stop()
