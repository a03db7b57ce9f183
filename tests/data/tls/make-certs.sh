#!/bin/sh
# Makes the TLS test certificates of this folder (RSA 2048, SHA-256):
#
#   ca.pem, ca.key              test CA; its key is kept for the test servers
#   server.pem, server.key      127.0.0.1 / localhost, signed by the test CA
#   expired.pem, expired.key    the same names, signed by the test CA, expired
#                               (valid 2020-01-01 to 2021-01-01 only)
#   other-ca.pem                a second CA, unknown to the kit
#   other-server.pem/.key       127.0.0.1 / localhost, signed by the second CA
#   and, through make-chain-certs.sh, chains with intermediates of the test CA
#
# The good certificates are valid for 8000 days (about 22 years) from the
# day they are made. Re-running replaces every file, keys included; anything
# that embeds ca.pem must then be rebuilt.
#
# Usage: tests/data/tls/make-certs.sh   (writes beside itself; needs openssl)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
days=8000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/openssl.cnf" <<'EOF'
[ req ]
distinguished_name = dn
prompt             = no
[ dn ]
CN = unused

[ v3_ca ]
basicConstraints       = critical, CA:TRUE
keyUsage               = critical, keyCertSign, cRLSign
subjectKeyIdentifier   = hash

[ v3_server ]
basicConstraints       = critical, CA:FALSE
keyUsage               = critical, digitalSignature, keyEncipherment
extendedKeyUsage       = serverAuth
subjectAltName         = IP:127.0.0.1, DNS:localhost
subjectKeyIdentifier   = hash
authorityKeyIdentifier = keyid

# "openssl ca" is the tool of this openssl that takes a start and end date.
[ ca ]
default_ca = test_ca
[ test_ca ]
database        = WORK/index.txt
serial          = WORK/serial
new_certs_dir   = WORK
certificate     = WORK/ca.pem
private_key     = WORK/ca.key
default_md      = sha256
policy          = any
unique_subject  = no
copy_extensions = none
preserve        = yes
[ any ]
organizationName = optional
commonName       = supplied
EOF
sed -i "s|WORK|$work|g" "$work/openssl.cnf"
export OPENSSL_CONF="$work/openssl.cnf"

# Runs a command with its chatter kept aside, shown only when it fails.
run() {
  if ! "$@" 2>"$work/stderr"; then
    cat "$work/stderr" >&2
    echo "make-certs.sh: failed: $*" >&2
    exit 1
  fi
}

# make_ca NAME SUBJECT: self-signed CA in $work/NAME.pem, $work/NAME.key
make_ca() {
  run openssl req -x509 -newkey rsa:2048 -noenc -sha256 -days "$days" \
    -config "$work/openssl.cnf" -extensions v3_ca \
    -subj "$2" -keyout "$work/$1.key" -out "$work/$1.pem"
}

# make_request NAME SUBJECT: key and signing request in $work
make_request() {
  run openssl req -new -newkey rsa:2048 -noenc -sha256 \
    -config "$work/openssl.cnf" \
    -subj "$2" -keyout "$work/$1.key" -out "$work/$1.csr"
}

# sign NAME CA SERIAL: $work/NAME.csr signed by $work/CA, valid $days days
sign() {
  run openssl x509 -req -sha256 -days "$days" -in "$work/$1.csr" \
    -CA "$work/$2.pem" -CAkey "$work/$2.key" -set_serial "$3" \
    -extfile "$work/openssl.cnf" -extensions v3_server -out "$work/$1.pem"
}

make_ca ca "/O=Vekora Test/CN=Vekora Test CA"
make_ca other-ca "/O=Vekora Other/CN=Vekora Other Test CA"

make_request server "/O=Vekora Test/CN=127.0.0.1"
sign server ca 1001

make_request other-server "/O=Vekora Other/CN=127.0.0.1"
sign other-server other-ca 2001

make_request expired "/O=Vekora Test/CN=127.0.0.1"
: >"$work/index.txt"
echo 1002 >"$work/serial"
run openssl ca -batch -notext -config "$work/openssl.cnf" -extensions v3_server \
  -startdate 20200101000000Z -enddate 20210101000000Z \
  -in "$work/expired.csr" -out "$work/expired.pem"

# Each certificate must chain as intended before anything is replaced.
run openssl verify -CAfile "$work/ca.pem" "$work/server.pem" >/dev/null
run openssl verify -CAfile "$work/other-ca.pem" "$work/other-server.pem" >/dev/null
run openssl verify -CAfile "$work/ca.pem" -no_check_time "$work/expired.pem" >/dev/null
if openssl verify -CAfile "$work/ca.pem" "$work/expired.pem" >/dev/null 2>&1; then
  echo "make-certs.sh: expired.pem is not expired" >&2
  exit 1
fi
if openssl verify -CAfile "$work/ca.pem" "$work/other-server.pem" >/dev/null 2>&1; then
  echo "make-certs.sh: other-server.pem chains to the test CA" >&2
  exit 1
fi

for f in ca.pem ca.key server.pem server.key expired.pem expired.key \
         other-ca.pem other-server.pem other-server.key; do
  cp "$work/$f" "$here/$f"
done
chmod 644 "$here"/*.pem "$here"/*.key
echo "make-certs.sh: certificates written to $here"
# The chains under the new test CA.
"$here/make-chain-certs.sh"
