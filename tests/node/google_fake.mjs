// A fake of Google's OAuth 2.0 and API endpoints on 127.0.0.1 for the Node tests, speaking
// Google's wire formats: the consent page (which "signs in" one account and redirects with a
// code), POST /token (authorization_code, refresh_token and jwt-bearer grants, RS256
// assertions verified with the service account's public key), POST /revoke,
// GET /oauth2/v2/userinfo and GET /admin/directory/v1/groups with paging.
import { createServer } from 'node:http';
import { createHash, generateKeyPairSync, randomBytes, verify } from 'node:crypto';

export const CLIENT_ID = 'node-fake-client.apps.googleusercontent.com';
export const CLIENT_SECRET = 'node-fake-secret';
export const GROUPS_SCOPE = 'https://www.googleapis.com/auth/admin.directory.group.readonly';

function send(res, status, body, headers = {}) {
  res.writeHead(status, { 'content-type': 'application/json; charset=UTF-8', connection: 'close', ...headers });
  res.end(body === undefined ? '' : JSON.stringify(body));
}
const oauthError = (res, status, error, description) => send(res, status, { error, error_description: description });
const apiError = (res, status, message, statusName) =>
  send(res, status, { error: { code: status, message, errors: [{ message, reason: statusName }], status: statusName } });

export async function startFakeGoogle() {
  const accounts = new Map(); // email -> userinfo
  const codes = new Map(); // code -> { email, redirectUri }
  const access = new Map(); // token -> { email, scopes, refresh, expired, revoked }
  const refresh = new Map(); // token -> { email, scopes, revoked }
  const groups = new Map(); // userKey -> [group]
  const serviceAccounts = new Map(); // client_email -> public key
  const requests = [];
  let counter = 0;
  let signedIn = null;
  const token = (prefix) => `${prefix}${++counter}-${randomBytes(4).toString('hex')}`;

  function issue(email, scopes, withRefresh) {
    const pair = { access_token: token('ya29.node-') };
    const record = { email, scopes, refresh: null, expired: false, revoked: false };
    if (withRefresh) {
      pair.refresh_token = token('1//node-');
      refresh.set(pair.refresh_token, { email, scopes, revoked: false });
      record.refresh = pair.refresh_token;
    }
    access.set(pair.access_token, record);
    return pair;
  }

  function bearer(req) {
    const header = req.headers.authorization ?? '';
    const found = header.startsWith('Bearer ') ? access.get(header.slice(7)) : undefined;
    return found && !found.expired && !found.revoked ? found : null;
  }

  function jwtGrant(res, assertion, tokenUri) {
    const [header, claims, signature] = (assertion ?? '').split('.');
    let parsed;
    try {
      parsed = { header: JSON.parse(Buffer.from(header, 'base64url')), claims: JSON.parse(Buffer.from(claims, 'base64url')) };
    } catch {
      return oauthError(res, 400, 'invalid_grant', 'Invalid JWT.');
    }
    const key = serviceAccounts.get(parsed.claims.iss);
    if (parsed.header.alg !== 'RS256' || !key) return oauthError(res, 400, 'invalid_grant', 'Invalid grant: account not found');
    if (!verify('RSA-SHA256', Buffer.from(`${header}.${claims}`), key, Buffer.from(signature, 'base64url'))) {
      return oauthError(res, 400, 'invalid_grant', 'Invalid JWT Signature.');
    }
    const now = Math.floor(Date.now() / 1000);
    const { aud, iat, exp, scope, sub } = parsed.claims;
    if (aud !== tokenUri || exp <= now || iat > now + 60 || exp - iat > 3600) {
      return oauthError(res, 400, 'invalid_grant', 'Invalid JWT: Token must be a short-lived token (60 minutes).');
    }
    const pair = issue(sub ?? parsed.claims.iss, (scope ?? '').split(' ').filter(Boolean), false);
    return send(res, 200, { access_token: pair.access_token, expires_in: 3599, token_type: 'Bearer' });
  }

  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      const url = new URL(req.url, 'http://127.0.0.1');
      requests.push({ method: req.method, path: url.pathname, query: Object.fromEntries(url.searchParams), body });
      const form = Object.fromEntries(new URLSearchParams(body));
      const route = `${req.method} ${url.pathname}`;
      if (route === 'GET /o/oauth2/auth') {
        // The signed-in account consents at once; the browser goes back with a code.
        const code = token('4/node-code-');
        codes.set(code, { email: signedIn, redirectUri: url.searchParams.get('redirect_uri') });
        const back = new URL(url.searchParams.get('redirect_uri'));
        back.searchParams.set('state', url.searchParams.get('state'));
        back.searchParams.set('code', code);
        back.searchParams.set('scope', url.searchParams.get('scope'));
        return send(res, 302, undefined, { location: back.toString() });
      }
      if (route === 'POST /token') {
        if (form.grant_type === 'urn:ietf:params:oauth:grant-type:jwt-bearer') {
          return jwtGrant(res, form.assertion, `${fake.base}/token`);
        }
        if (form.client_id !== CLIENT_ID || form.client_secret !== CLIENT_SECRET) {
          return oauthError(res, 401, 'invalid_client', 'Unauthorized');
        }
        if (form.grant_type === 'authorization_code') {
          const issued = codes.get(form.code);
          codes.delete(form.code);
          if (!issued) return oauthError(res, 400, 'invalid_grant', 'Malformed auth code.');
          if (issued.redirectUri !== form.redirect_uri) return oauthError(res, 400, 'redirect_uri_mismatch', 'Bad Request');
          const scopes = ['openid', 'https://www.googleapis.com/auth/userinfo.email', 'https://www.googleapis.com/auth/userinfo.profile'];
          const pair = issue(issued.email, scopes, true);
          return send(res, 200, { ...pair, expires_in: 3599, scope: scopes.join(' '), token_type: 'Bearer' });
        }
        if (form.grant_type === 'refresh_token') {
          const grant = refresh.get(form.refresh_token);
          if (!grant || grant.revoked) return oauthError(res, 400, 'invalid_grant', 'Token has been expired or revoked.');
          const fresh = token('ya29.node-');
          access.set(fresh, { email: grant.email, scopes: grant.scopes, refresh: form.refresh_token, expired: false, revoked: false });
          return send(res, 200, { access_token: fresh, expires_in: 3599, token_type: 'Bearer' });
        }
        return oauthError(res, 400, 'unsupported_grant_type', `Invalid grant_type: ${form.grant_type}`);
      }
      if (route === 'POST /revoke') {
        const given = url.searchParams.get('token');
        const grantToken = refresh.has(given) ? given : access.get(given)?.refresh;
        if (!grantToken && !access.has(given)) return oauthError(res, 400, 'invalid_token', 'Token expired or revoked');
        if (access.has(given)) access.get(given).revoked = true;
        if (grantToken) {
          refresh.get(grantToken).revoked = true;
          for (const record of access.values()) if (record.refresh === grantToken) record.revoked = true;
        }
        return send(res, 200, {});
      }
      if (route === 'GET /oauth2/v2/userinfo') {
        const caller = bearer(req);
        if (!caller) return apiError(res, 401, 'Request is missing required authentication credential.', 'UNAUTHENTICATED');
        return send(res, 200, accounts.get(caller.email) ?? { id: '0', email: caller.email });
      }
      if (route === 'GET /admin/directory/v1/groups') {
        const caller = bearer(req);
        if (!caller) return apiError(res, 401, 'Request had invalid authentication credentials.', 'UNAUTHENTICATED');
        if (!caller.scopes.includes(GROUPS_SCOPE)) return apiError(res, 403, 'Request had insufficient authentication scopes.', 'PERMISSION_DENIED');
        const all = groups.get(url.searchParams.get('userKey'));
        if (!all) return apiError(res, 404, 'Resource Not Found: userKey', 'NOT_FOUND');
        const size = Number(url.searchParams.get('maxResults') ?? 200);
        const offset = Number((url.searchParams.get('pageToken') ?? 'page-0').replace('page-', '')) || 0;
        const page = all.slice(offset, offset + size);
        const answer = { kind: 'admin#directory#groups', etag: '"node-etag"' };
        if (page.length) answer.groups = page;
        if (offset + page.length < all.length) answer.nextPageToken = `page-${offset + page.length}`;
        return send(res, 200, answer);
      }
      return apiError(res, 404, 'Not Found', 'NOT_FOUND');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

  const fake = {
    base: `http://127.0.0.1:${server.address().port}`,
    requests,
    addAccount: (info) => accounts.set(info.email, info),
    signIn: (email) => { signedIn = email; },
    setGroups: (userKey, list) => groups.set(userKey, list),
    expireAccessTokens: () => { for (const record of access.values()) record.expired = true; },
    isActive: (given) => (access.has(given) ? !access.get(given).expired && !access.get(given).revoked : refresh.has(given) && !refresh.get(given).revoked),
    // A service account with a key made now; what GOOGLE_SERVICE_ACCOUNT_CREDENTIAL holds.
    addServiceAccount(clientEmail) {
      const { publicKey, privateKey } = generateKeyPairSync('rsa', { modulusLength: 2048 });
      serviceAccounts.set(clientEmail, publicKey);
      return {
        type: 'service_account',
        project_id: 'node-fake',
        private_key_id: createHash('sha1').update(clientEmail).digest('hex'),
        private_key: privateKey.export({ type: 'pkcs8', format: 'pem' }),
        client_email: clientEmail,
        token_uri: `${fake.base}/token`,
      };
    },
    // Every Google address setting pointed here, with the client id and secret.
    settings() {
      return {
        GOOGLE_AUTH_URI: `${fake.base}/o/oauth2/auth`,
        GOOGLE_TOKEN_URI: `${fake.base}/token`,
        GOOGLE_REVOKE_URI: `${fake.base}/revoke`,
        GOOGLE_OAUTH2_API_ROOT: `${fake.base}/`,
        GOOGLE_ADMIN_API_ROOT: `${fake.base}/`,
        GOOGLE_CLIENT_ID: CLIENT_ID,
        GOOGLE_CLIENT_SECRET: CLIENT_SECRET,
      };
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
  return fake;
}
