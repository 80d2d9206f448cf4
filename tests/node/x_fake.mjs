// Starts the fake X (the C++ program vesk_test_x_server, built beside the tests) on a
// free loopback port and steers it through its /_fake/ routes.
import { fakeProgramPath, startFakeProgram } from './fake_program.mjs';

export const CLIENT_ID = 'x-fixture-client';
export const CLIENT_SECRET = 'x-fixture-secret';

export function xProgram() {
  return fakeProgramPath('vesk_test_x_server', process.env.VESK_X_FAKE_BINARY);
}

export async function startFakeX() {
  const { base, control, close } = await startFakeProgram(xProgram(), 'x', 'X');
  return {
    base,
    settings: () => ({
      TWITTER_AUTH_URL: `${base}/i/oauth2/authorize`,
      TWITTER_TOKEN_URL: `${base}/2/oauth2/token`,
      TWITTER_REVOKE_TOKEN_URL: `${base}/2/oauth2/revoke`,
      TWITTER_API_URL: `${base}/2/`,
      TWITTER_CLIENT_ID: CLIENT_ID,
      TWITTER_CLIENT_SECRET: CLIENT_SECRET,
    }),
    addUser: (user) => control('users', { user }),
    addTweet: (tweet) => control('tweets', { tweet }),
    nextAccount: (username) => control('next-account', { username }),
    expire: () => control('expire', {}),
    setTokenDelay: (ms) => control('token-delay', { ms }),
    trimTokenAnswers: (members, times = 1) => control('trim-token-answers', { members, times }),
    rateLimit: (times = 1) => control('rate-limit', { times }),
    clear: () => control('clear', {}),
    seen: () => control('requests'),
    close,
  };
}
